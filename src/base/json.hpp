#pragma once
// JSON writing and strict reading shared by every record that travels as JSON.
//
// Writing keeps member order, escapes "<", ">" and "&" as \u003c \u003e \u0026 (so the text is
// safe inside HTML), writes other text as UTF-8, and formats floating-point numbers in their
// shortest exact form ("0.5", "1", "1e-7").
//
// Reading: object keys match field names without regard to case (the last matching key wins),
// unknown keys are ignored, null leaves a field as it is and makes a List absent, a value of
// the wrong type or a fraction for an integer is an error.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "base/error.hpp"
#include "base/list.hpp"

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

Error typeError(std::string_view expected);

// For each member of the object v whose key equals one of names without regard to case,
// calls visit(index, value). v null: nothing happens. v not an object: an error.
template <class Visit>
Status forFields(const boost::json::value& v, std::span<const std::string_view> names,
                 Visit&& visit);

bool equalFold(std::string_view a, std::string_view b);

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
