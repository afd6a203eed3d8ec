#pragma once
// JSON writing and strict reading shared by every record that travels as JSON.
//
// Writing keeps member order, escapes "<", ">" and "&" as \u003c \u003e \u0026 (so the text is
// safe inside HTML), writes other text as UTF-8, and formats floating-point numbers in their
// shortest exact form ("0.5", "1", "1e-7").
//
// The writer is our own because boost::json::serialize cannot give these bytes: it leaves
// "<", ">", "&" and U+2028/U+2029 unescaped, passes broken UTF-8 through, writes doubles as
// "5E-1", and has no indented form for show.json.
//
// Reading: object keys match field names without regard to case (the last matching key wins),
// unknown keys are ignored, null leaves a field as it is and makes a List absent, a value of
// the wrong type or a fraction for an integer is an error.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/members.hpp>
#include <boost/json/array.hpp>
#include <boost/json/memory_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include "base/error.hpp"
#include "base/list.hpp"
#include "base/text.hpp"

namespace vedad::json {

// indent 0 writes compactly on one line; otherwise that many spaces per level.
std::string encode(const boost::json::value& v, int indent = 0);

// Writes compact JSON straight into a text, by the same rules as encode, for records too
// large to build as a value first (the whole show in every state reply). Separators are
// placed by the writer.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void null();
  void boolean(bool b);
  void number(int64_t x);
  void number(uint64_t x);
  void number(double x);
  void string(std::string_view s);
  void value(const boost::json::value& v);
  void beginObject();
  void key(std::string_view k);
  void endObject();
  void beginArray();
  void endArray();

 private:
  void separate();
  std::string& out_;
  bool comma_ = false;  // the next value or key follows another
};

// Parses exactly one JSON document (trailing white space allowed).
Result<boost::json::value> parse(std::string_view text);
// Parses the first JSON value of the text and ignores whatever follows it.
Result<boost::json::value> parseFirst(std::string_view text);
// The same into storage that refuses to grow past budget bytes (the value lives in it, so it
// must outlive the value): a text that would take more to hold fails like a malformed one.
Result<boost::json::value> parseFirst(std::string_view text, boost::json::storage_ptr storage);

// Memory for one parsed value, capped: an allocation past the budget fails.
class BudgetResource final : public boost::json::memory_resource {
 public:
  explicit BudgetResource(std::size_t budget) : left_(budget) {}

 private:
  void* do_allocate(std::size_t n, std::size_t align) override;
  void do_deallocate(void* p, std::size_t n, std::size_t align) override;
  bool do_is_equal(const boost::json::memory_resource& other) const noexcept override {
    return this == &other;
  }
  std::size_t left_;
};

Error typeError(std::string_view expected);

// For each member of the object v whose key equals one of names without regard to case,
// calls visit(index, value). v null: nothing happens. v not an object: an error.
template <class Visit>
Status forFields(const boost::json::value& v, std::span<const std::string_view> names,
                 Visit&& visit);

// A record whose fields are declared with BOOST_DESCRIBE_STRUCT: its JSON object has those
// fields, under their own names, in their declared order.
template <class T>
concept Described = boost::describe::has_describe_members<T>::value;

// The JSON names of a described record's fields, in order.
template <Described T>
constexpr auto fieldNames();

Status readInto(const boost::json::value& v, int64_t& out);
Status readInto(const boost::json::value& v, uint64_t& out);
Status readInto(const boost::json::value& v, int& out);
Status readInto(const boost::json::value& v, bool& out);
Status readInto(const boost::json::value& v, std::string& out);
Status readInto(const boost::json::value& v, double& out);

// Lists: null makes a List absent and leaves a vector as it is; every element is read into a
// fresh value.
template <class T>
Status readInto(const boost::json::value& v, List<T>& out);
template <class T>
Status readInto(const boost::json::value& v, std::vector<T>& out);
// Fixed arrays: shorter input is padded with empty values, longer input is cut.
template <class T, std::size_t N>
Status readInto(const boost::json::value& v, std::array<T, N>& out);
// Optional fields: null or a missing key leaves them unset.
template <class T>
Status readInto(const boost::json::value& v, std::optional<T>& out);
// Described records: every field read by the rules above.
template <Described T>
Status readInto(const boost::json::value& v, T& out);

// Writing straight into a Writer: a List never set is null, a fixed array always an array, a
// described record an object of its fields, where an unset optional field leaves out its key
// (so a record that gained optional fields writes the same text as before when they are unset).
inline void write(Writer& w, bool x) {
  w.boolean(x);
}
inline void write(Writer& w, int64_t x) {
  w.number(x);
}
inline void write(Writer& w, uint64_t x) {
  w.number(x);
}
inline void write(Writer& w, int x) {
  w.number(static_cast<int64_t>(x));
}
inline void write(Writer& w, const std::string& x) {
  w.string(x);
}
template <class T>
void write(Writer& w, const std::vector<T>& list);
template <class T>
void write(Writer& w, const List<T>& list);
template <class T, std::size_t N>
void write(Writer& w, const std::array<T, N>& a);
template <Described T>
void write(Writer& w, const T& record);

// Writing helpers.
inline boost::json::value toValue(int64_t x) {
  return x;
}
inline boost::json::value toValue(uint64_t x) {
  return x;
}
inline boost::json::value toValue(int x) {
  return static_cast<int64_t>(x);
}
inline boost::json::value toValue(bool x) {
  return x;
}
inline boost::json::value toValue(double x) {
  return x;
}
inline boost::json::value toValue(const std::string& x) {
  return boost::json::string(x);
}
template <class T>
boost::json::value toValue(const List<T>& list);
template <class T>
boost::json::value toValue(const std::vector<T>& list);
template <class T, std::size_t N>
boost::json::value toValue(const std::array<T, N>& a);

// ---- implementation of the templates

template <Described T>
constexpr auto fieldNames() {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
  std::array<std::string_view, boost::mp11::mp_size<Members>::value> names{};
  std::size_t i = 0;
  boost::mp11::mp_for_each<Members>([&](auto member) { names[i++] = member.name; });
  return names;
}

template <Described T>
Status readInto(const boost::json::value& v, T& out) {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
  static constexpr auto kNames = fieldNames<T>();
  return forFields(v, kNames, [&](std::size_t i, const boost::json::value& x) -> Status {
    return boost::mp11::mp_with_index<kNames.size()>(i, [&](auto index) -> Status {
      return readInto(x, out.*boost::mp11::mp_at_c<Members, index>::pointer);
    });
  });
}

template <class T>
void write(Writer& w, const std::vector<T>& list) {
  w.beginArray();
  for (const T& item : list) write(w, item);
  w.endArray();
}

template <class T>
void write(Writer& w, const List<T>& list) {
  if (!list.present()) {
    w.null();
    return;
  }
  write(w, static_cast<const std::vector<T>&>(list));
}

template <class T, std::size_t N>
void write(Writer& w, const std::array<T, N>& a) {
  w.beginArray();
  for (const T& item : a) write(w, item);
  w.endArray();
}

template <class T>
bool unset(const T&) {
  return false;
}
template <class T>
bool unset(const std::optional<T>& x) {
  return !x.has_value();
}
template <class T>
void write(Writer& w, const std::optional<T>& x) {
  if (x) {
    write(w, *x);
  } else {
    w.null();
  }
}

template <Described T>
void write(Writer& w, const T& record) {
  w.beginObject();
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto member) {
        if (unset(record.*member.pointer)) return;
        w.key(member.name);
        write(w, record.*member.pointer);
      });
  w.endObject();
}

template <class Visit>
Status forFields(const boost::json::value& v, std::span<const std::string_view> names,
                 Visit&& visit) {
  if (v.is_null()) return {};
  if (!v.is_object()) return std::unexpected(typeError("object"));
  for (const auto& member : v.get_object()) {
    std::string_view key = member.key();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (equalFold(key, names[i])) {
        if (auto r = visit(i, member.value()); !r) return r;
        break;
      }
    }
  }
  return {};
}

template <class T>
Status readInto(const boost::json::value& v, std::vector<T>& out) {
  if (v.is_null()) return {};
  if (!v.is_array()) return std::unexpected(typeError("array"));
  std::vector<T> items;
  items.reserve(v.get_array().size());
  for (const auto& element : v.get_array()) {
    T item{};
    if (auto r = readInto(element, item); !r) return r;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

template <class T>
Status readInto(const boost::json::value& v, List<T>& out) {
  if (v.is_null()) {
    out = List<T>();
    return {};
  }
  std::vector<T> items;
  if (auto r = readInto(v, items); !r) return r;
  out = List<T>(std::move(items));
  return {};
}

template <class T>
Status readInto(const boost::json::value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T item{};
  if (auto r = readInto(v, item); !r) return r;
  out = std::move(item);
  return {};
}

template <class T, std::size_t N>
Status readInto(const boost::json::value& v, std::array<T, N>& out) {
  if (v.is_null()) return {};
  if (!v.is_array()) return std::unexpected(typeError("array"));
  const auto& a = v.get_array();
  for (std::size_t i = 0; i < N; ++i) {
    if (i >= a.size()) {
      out[i] = T{};
      continue;
    }
    if (auto r = readInto(a[i], out[i]); !r) return r;
  }
  return {};
}

template <class T>
boost::json::value toValue(const std::vector<T>& list) {
  boost::json::array a;
  a.reserve(list.size());
  for (const auto& item : list) a.push_back(toValue(item));
  return a;
}

template <class T>
boost::json::value toValue(const List<T>& list) {
  if (!list.present()) return nullptr;
  return toValue(static_cast<const std::vector<T>&>(list));
}

template <class T, std::size_t N>
boost::json::value toValue(const std::array<T, N>& a) {
  boost::json::array out;
  out.reserve(N);
  for (const auto& item : a) out.push_back(toValue(item));
  return out;
}

}  // namespace vedad::json
