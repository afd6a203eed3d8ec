/*
 * Writes JSON text and reads it back into plain C++ values. encode and Writer share writeString,
 * writeInteger and writeDouble, so a tree written with indent 0 and the same data streamed through
 * Writer follow the same rules. In the other direction, parse or parseFirst builds a Boost.JSON
 * value, with BudgetResource able to cap its memory, and the readInto overloads check the type of
 * one value and store it.
 */
#include "base/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

#include <boost/json/parse.hpp>
#include <boost/json/stream_parser.hpp>

#include "base/text.hpp"

namespace vedad::json {
namespace {

// Printable ASCII that goes out as it is.
bool plain(char ch) {
  // Bytes from 0x80 up are not plain, because writeString must first check them as UTF-8.
  auto c = static_cast<unsigned char>(ch);
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void writeInteger(std::string& out, auto x) {
  // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
  // room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  out.append(buf, r.ptr);
}

// Each pass handles a run of plain bytes, one escaped ASCII character or one UTF-8 step, and moves
// i past it.
void writeString(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    // Runs of plain text are copied at once; the state poll writes a lot of them.
    std::size_t run = i;
    while (run < s.size() && plain(s[run])) ++run;
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xf];
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Multi-byte UTF-8: copy valid sequences, replace broken ones with U+FFFD.
    Utf8Step step = nextUtf8(s, i);
    if (!step.Valid) {
      out += "\ufffd";
    } else if (step.CodePoint == 0x2028 || step.CodePoint == 0x2029) {
      // Line and paragraph separators break JavaScript string literals.
      out += step.CodePoint == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out += s.substr(i, step.Length);
    }
    // Broken input advances by the step's length too, so the loop relies on that length never
    // being 0.
    i += step.Length;
  }
  out += '"';
}

void writeDouble(std::string& out, double d) {
  // JSON has no NaN or infinity, so both are written as null.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  double a = std::fabs(d);
  std::to_chars_result r;
  // Very small and very large magnitudes take an exponent, which keeps fixed notation short enough
  // for buf. Zero is excluded by name, since it would otherwise count as below 1e-6.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // "1e-07" reads better as "1e-7".
    auto e = s.find('e');
    // Only a two-digit exponent with a leading zero matches: in "1e-07" e is 1 and the size 5, so
    // 4 characters remain and the 0 at index 3 goes. "1e-10" and "1e+21" stay as they are.
    if (e != std::string::npos && e + 3 < s.size() + 1 && s.size() - e == 4 && s[e + 2] == '0') {
      s.erase(e + 2, 1);
    }
    out += s;
    return;
  }
  r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

// Does nothing for indent 0, so write can call it unconditionally and still produce one line.
void newline(std::string& out, int indent, int depth) {
  if (indent == 0) return;
  out += '\n';
  out.append(static_cast<std::size_t>(indent * depth), ' ');
}

// Recurses once per nesting level, with depth counting the levels. With indent 2, the members of
// the outermost object are indented by 2 spaces and its closing brace by 0.
void write(std::string& out, const boost::json::value& v, int indent, int depth) {
  switch (v.kind()) {
    case boost::json::kind::null:
      out += "null";
      break;
    case boost::json::kind::bool_:
      out += v.get_bool() ? "true" : "false";
      break;
    case boost::json::kind::int64:
      writeInteger(out, v.get_int64());
      break;
    case boost::json::kind::uint64:
      writeInteger(out, v.get_uint64());
      break;
    case boost::json::kind::double_:
      writeDouble(out, v.get_double());
      break;
    case boost::json::kind::string:
      writeString(out, v.get_string());
      break;
    case boost::json::kind::array: {
      const auto& a = v.get_array();
      if (a.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& item : a) {
        if (!first) out += ',';
        first = false;
        newline(out, indent, depth + 1);
        write(out, item, indent, depth + 1);
      }
      newline(out, indent, depth);
      out += ']';
      break;
    }
    case boost::json::kind::object: {
      const auto& o = v.get_object();
      if (o.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (const auto& member : o) {
        if (!first) out += ',';
        first = false;
        newline(out, indent, depth + 1);
        writeString(out, member.key());
        out += indent == 0 ? ":" : ": ";
        write(out, member.value(), indent, depth + 1);
      }
      newline(out, indent, depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

// Called before each value and key. For {"a":1,"b":2}, beginObject clears comma_, so "a" gets no
// comma; key clears it again, so 1 follows the colon directly; writing 1 leaves it set, which puts
// the comma before "b".
void Writer::separate() {
  if (comma_) out_ += ',';
  comma_ = true;
}
void Writer::null() {
  separate();
  out_ += "null";
}
void Writer::boolean(bool b) {
  separate();
  out_ += b ? "true" : "false";
}
void Writer::number(int64_t x) {
  separate();
  writeInteger(out_, x);
}
void Writer::number(uint64_t x) {
  separate();
  writeInteger(out_, x);
}
void Writer::number(double x) {
  separate();
  writeDouble(out_, x);
}
void Writer::string(std::string_view s) {
  separate();
  writeString(out_, s);
}
void Writer::value(const boost::json::value& v) {
  separate();
  write(out_, v, 0, 0);
}
void Writer::beginObject() {
  separate();
  out_ += '{';
  comma_ = false;
}
void Writer::key(std::string_view k) {
  separate();
  writeString(out_, k);
  out_ += ':';
  comma_ = false;
}
void Writer::endObject() {
  out_ += '}';
  // Set even after an empty object, whose opening brace had cleared it, so that a following
  // sibling is separated.
  comma_ = true;
}
void Writer::beginArray() {
  separate();
  out_ += '[';
  comma_ = false;
}
void Writer::endArray() {
  out_ += ']';
  comma_ = true;
}

std::string encode(const boost::json::value& v, int indent) {
  std::string out;
  write(out, v, indent, 0);
  return out;
}

Result<boost::json::value> parse(std::string_view text) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(text, ec);
  if (ec) return fail("JSON 형식 오류: " + ec.message());
  return v;
}

Result<boost::json::value> parseFirst(std::string_view text) {
  // The empty storage pointer stands for Boost.JSON's default memory resource, so no budget
  // applies here.
  return parseFirst(text, {});
}

Result<boost::json::value> parseFirst(std::string_view text, boost::json::storage_ptr storage) {
  try {
    // The parser's own stack and the value it builds both come from the storage.
    boost::json::stream_parser p(storage);
    p.reset(storage);
    boost::system::error_code ec;
    // write_some stops after the first complete value, which is why text behind it does no harm.
    p.write_some(text.data(), text.size(), ec);
    // A number at the end of the text, such as "12", could still go on, so the parser is not done
    // until finish says that no more input comes. For a cut text such as "[1," finish sets the
    // error instead.
    if (!ec && !p.done()) p.finish(ec);
    if (ec) return fail("JSON 형식 오류: " + ec.message());
    return p.release();
  } catch (const std::bad_alloc&) {
    return fail("JSON 형식 오류: too large");
  }
}

void* BudgetResource::do_allocate(std::size_t n, std::size_t align) {
  // Compared before subtracting, because left_ is unsigned and would wrap. With 100 left, a block
  // of 60 leaves 40 and a further 50 is refused until memory is given back.
  if (n > left_) throw std::bad_alloc();
  left_ -= n;
  // The parser frees some blocks with another alignment than it asked for; up to the default
  // one, plain new and delete serve both.
  if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(n);
  return ::operator new(n, std::align_val_t(align));
}

void BudgetResource::do_deallocate(void* p, std::size_t n, std::size_t align) {
  // Freed bytes return to the budget, so it limits what is held at one time, not the sum of all
  // allocations.
  left_ += n;
  // Must use the same alignment test as do_allocate, so that each block goes back through the
  // matching form of delete.
  if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator delete(p, n);
  ::operator delete(p, n, std::align_val_t(align));
}

Error typeError(std::string_view expected) {
  return Error("JSON 형식 오류: " + std::string(expected) + " 값이 필요합니다");
}

// Like the other overloads here, leaves out untouched on null and on error. A double is refused
// even when it is whole, such as 3.0.
Status readInto(const boost::json::value& v, int64_t& out) {
  if (v.is_null()) return {};
  if (v.is_int64()) {
    out = v.get_int64();
    return {};
  }
  // Boost.JSON keeps the two integer kinds apart, so an unsigned value is accepted as long as it
  // fits: 9223372036854775807 passes, one more is an error.
  if (v.is_uint64() &&
      v.get_uint64() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(v.get_uint64());
    return {};
  }
  return std::unexpected(typeError("integer"));
}

Status readInto(const boost::json::value& v, uint64_t& out) {
  if (v.is_null()) return {};
  if (v.is_uint64()) {
    out = v.get_uint64();
    return {};
  }
  // The parser stores integers that fit as int64, so ordinary non-negative numbers arrive here and
  // not in the branch above.
  if (v.is_int64() && v.get_int64() >= 0) {
    out = static_cast<uint64_t>(v.get_int64());
    return {};
  }
  return std::unexpected(typeError("unsigned integer"));
}

Status readInto(const boost::json::value& v, int& out) {
  // Starts from the current value, so that null, which leaves x alone, passes the range check and
  // stores the same number again.
  int64_t x = out;
  if (auto r = readInto(v, x); !r) return r;
  if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) {
    return std::unexpected(typeError("integer"));
  }
  out = static_cast<int>(x);
  return {};
}

Status readInto(const boost::json::value& v, bool& out) {
  if (v.is_null()) return {};
  if (!v.is_bool()) return std::unexpected(typeError("boolean"));
  out = v.get_bool();
  return {};
}

Status readInto(const boost::json::value& v, std::string& out) {
  if (v.is_null()) return {};
  if (!v.is_string()) return std::unexpected(typeError("string"));
  out = std::string(v.get_string());
  return {};
}

Status readInto(const boost::json::value& v, double& out) {
  if (v.is_null()) return {};
  if (!v.is_number()) return std::unexpected(typeError("number"));
  // Integers are accepted as well and converted; those beyond 2^53 may be rounded.
  out = v.to_number<double>();
  return {};
}

}  // namespace vedad::json
