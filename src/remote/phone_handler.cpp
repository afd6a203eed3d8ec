/*
 * Answers what phones send to the remote listener. screen settles what the head alone can decide:
 * a foreign Host or Origin, and the files of the phone page. handle runs the same screen again and
 * then carries on with /pair, /state and /api. Pairing turns a claimed offer into a stored device;
 * the other two paths need a signature the device store admits, and /api then runs one operation
 * on the show. Both of these answer with the same state JSON, built under the program's lock.
 */
#include "remote/phone_handler.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/dispatch.hpp"
#include "base/json.hpp"
#include "engine/lamps.hpp"
#include "http/request.hpp"
#include "http/static_files.hpp"
#include "platform/log.hpp"
#include "remote/signature.hpp"

namespace vedad {
namespace {

using Message = http::request<http::string_body>;

constexpr std::string_view kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "frame-ancestors 'none'; base-uri 'none'";

HttpReply textReply(const Message& in, http::status status, std::string_view message) {
  HttpReply r(status, in.version());
  r.set(http::field::cache_control, "no-store");
  r.set("Content-Security-Policy", kPolicy);
  r.set(http::field::content_type, "text/plain; charset=utf-8");
  r.set("X-Content-Type-Options", "nosniff");
  r.body() = std::string(message) + "\n";
  return r;
}

// Every refusal of an unproven request reads the same, so it tells nothing about which check
// failed.
HttpReply forbidden(const Message& in) {
  return textReply(in, http::status::forbidden, "Forbidden");
}

// The one value of a header; nothing when it is absent or repeated.
std::optional<std::string_view> single(const Message& in, std::string_view name) {
  auto range = in.equal_range(name);
  if (range.first == range.second) return std::nullopt;
  auto first = range.first;
  if (++range.first != range.second) return std::nullopt;
  return std::string_view(first->value());
}

// A phone's words as a log line may show them: no line breaks or control characters, not long.
std::string loggable(std::string_view text) {
  std::string out(text.substr(0, 64));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string_view pathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

// Matches stage=1 only as a whole parameter, first, last or in the middle, so neither stage=10 nor
// backstage=1 turns the lamps on.
bool wantsStage(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view query = target.substr(q + 1);
  return query == "stage=1" || query.starts_with("stage=1&") || query.ends_with("&stage=1") ||
         query.find("&stage=1&") != std::string_view::npos;
}

// The revision the phone already has: /state?rev=12&stage=1 gives 12. Zero is handled apart
// because counterOf starts at 1. Without a usable number the result is empty, and phoneState then
// sends the full lists.
std::optional<uint64_t> revOf(std::string_view target) {
  auto at = target.find("rev=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(at + 4);
  rest = rest.substr(0, rest.find('&'));
  if (rest == "0") return 0;
  return counterOf(rest);
}

HttpReply phoneFile(const Message& in, std::string_view path) {
  // Only the phone page's own files, and nothing with an escape in its name.
  const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
    // A percent sign is not in this set, so an escaped name is refused instead of decoded. Dots
    // are allowed for file extensions, which is why ".." needs its own check below.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '-' || c == '_';
  });
  const WebFile* file = nullptr;
  if (plain && path.find("..") == std::string_view::npos) {
    file = findWebFile("/phone" + std::string(path));
  }
  if (file == nullptr) return textReply(in, http::status::not_found, "404 page not found");
  HttpReply r(http::status::ok, in.version());
  r.set(http::field::cache_control, "no-store");
  r.set("Content-Security-Policy", kPolicy);
  r.set(http::field::content_type, contentType(file->Path));
  r.body() = std::string(file->Data);
  return r;
}

// Returns a reply when the request ends here, and nothing for the three paths that handle must go
// on with. It reads only the head, so it can run before a body has arrived.
std::optional<HttpReply> screen(const PhoneSite& site, const Message& in) {
  auto host = single(in, "Host");
  if (!host || std::find(site.Hosts.begin(), site.Hosts.end(), *host) == site.Hosts.end()) {
    return forbidden(in);
  }
  const std::string origin = "http://" + std::string(*host);
  auto origins = in.equal_range(http::field::origin);
  for (auto it = origins.first; it != origins.second; ++it) {
    // A missing or empty Origin passes, since browsers leave it out of many plain GETs. When the
    // header is repeated, each value has to match.
    if (!it->value().empty() && it->value() != origin) return forbidden(in);
  }
  // The dashboard's marker has no business here: whoever sends it is not the phone page.
  if (in.find("X-Talvik") != in.end()) return forbidden(in);
  std::string_view target = in.target();
  if (target.empty() || target.front() != '/') {
    return textReply(in, http::status::bad_request, "Bad Request");
  }
  std::string_view path = pathOf(target);
  if (path == "/pair" || path == "/api" || path == "/state") return std::nullopt;
  if (in.method() != http::verb::get && in.method() != http::verb::head) {
    return textReply(in, http::status::method_not_allowed, "Method Not Allowed");
  }
  return phoneFile(in, path);
}

// A missing or repeated header becomes empty text, which counterOf turns down. The views point
// into the message, so the result must not outlive it.
Signed signatureOf(const Message& in) {
  return {single(in, kDeviceHeader).value_or(""), single(in, kCounterHeader).value_or(""),
          single(in, kSignatureHeader).value_or("")};
}

HttpReply jsonReply(const Message& in, std::string body) {
  HttpReply r(http::status::ok, in.version());
  r.set(http::field::cache_control, "no-store");
  r.set("Content-Security-Policy", kPolicy);
  r.set(http::field::content_type, "application/json");
  r.body() = std::move(body);
  return r;
}

// The part of the state the phone shows; the lists only when the revision moved on.
std::string phoneState(Live& live, const std::string& device, std::optional<uint64_t> rev,
                       bool stage, Instant now) {
  const Engine& e = live.Engine;
  std::string out;
  json::Writer w(out);
  w.beginObject();
  w.key("Device");
  w.string(device);
  w.key("Rev");
  w.number(e.Rev);
  w.key("Black");
  w.boolean(e.Black);
  w.key("Master");
  w.number(e.Master);
  w.key("Target");
  w.number(static_cast<int64_t>(e.Target));
  w.key("Active");
  w.number(static_cast<int64_t>(e.Tracks[0].Active));
  w.key("Cursor");
  w.number(static_cast<int64_t>(e.Cursor));
  w.key("LastCue");
  w.number(static_cast<int64_t>(e.LastCue));
  w.key("BPM");
  w.number(static_cast<int64_t>(e.Tempo.BPM));
  w.key("Running");
  w.boolean(e.Tempo.Running);
  w.key("Fault");
  w.string(live.Output.Fault);
  w.key("Levels");
  w.beginArray();
  const int groups = groupCount(e);
  for (int g = 0; g < groups && static_cast<std::size_t>(g) < e.Looks.size(); ++g) {
    w.number(e.Looks[static_cast<std::size_t>(g)].Level);
  }
  w.endArray();
  // The values above change often and go out each time. The names below are sent only when the
  // phone gave no revision or a different one, which keeps frequent polling small.
  if (!rev || *rev != e.Rev) {
    w.key("Scenes");
    w.beginArray();
    for (const Scene& s : e.Scenes) {
      w.beginObject();
      w.key("Name");
      w.string(s.Name);
      w.key("Icon");
      w.string(s.Icon);
      w.endObject();
    }
    w.endArray();
    w.key("Groups");
    w.beginArray();
    for (int g = 0; g < groups; ++g) w.string(e.Groups[static_cast<std::size_t>(g)]);
    w.endArray();
    w.key("Cues");
    w.beginArray();
    for (const Cue& c : e.Cues) w.string(c.Name);
    w.endArray();
  }
  if (stage) {
    const Lit lit = frame(live.Engine, now);
    w.key("Lamps");
    w.beginArray();
    for (const Lamp& l : lit.Lamps) {
      w.beginArray();
      for (double v : {l.R, l.G, l.B, l.W}) {
        // Colour times dimmer, clamped to 0..1 and rounded to a byte: 0.5 at half dim is 0.25,
        // then 63.75, and adding 0.5 before the cut gives 64.
        w.number(static_cast<int64_t>(std::clamp(v * l.Dim, 0.0, 1.0) * 255 + 0.5));
      }
      w.endArray();
    }
    w.endArray();
  }
  w.endObject();
  return out;
}

// The phone sends the offer's code in the device header and signs with the offer's secret. From
// then on the code is the device's id and the secret its key.
HttpReply pairDevice(const PhoneSite& site, const HttpRequest& request) {
  const Message& in = request.Message;
  const Signed sig = signatureOf(in);
  auto counter = counterOf(sig.Counter);
  // A malformed counter is refused before claim, so it does not count as a wrong code.
  if (!counter) return forbidden(in);
  const std::string text = signedText(in.method_string(), in.target(), *counter, in.body());
  // The signed text is built beforehand because this callback runs under the pairing's lock; only
  // the MAC is left to compute there.
  auto claimed = site.Codes.claim(request.Peer, sig.Device, [&](const std::string& secret) {
    return sameMac(macHex(secret, text), sig.Mac);
  });
  if (!claimed) {
    if (claimed.error() == ClaimRefusal::locked) {
      return textReply(in, http::status::too_many_requests,
                       "잘못된 코드가 많습니다. 1분 후 다시 시도하세요");
    }
    return forbidden(in);
  }
  // The counter used for pairing is stored as the highest one seen, so this very request cannot be
  // replayed and the phone's next one must count higher. The claim has already ended the offer, so
  // if storing fails the operator has to make a new code.
  Device device{claimed->Code, claimed->Name, claimed->Secret, *counter, 0, 0};
  if (auto r = site.Store.add(device); !r) {
    return textReply(in, http::status::internal_server_error, r.error().text());
  }
  platform::logLine("원격 기기 연결: " + claimed->Name);
  boost::json::object o;
  o["Name"] = claimed->Name;
  return jsonReply(in, json::encode(o));
}

HttpReply handle(const PhoneSite& site, const HttpRequest& request) {
  const Message& in = request.Message;
  if (auto early = screen(site, in)) return std::move(*early);
  // The signature covers the body, so a request without a complete one is not worth checking any
  // further.
  if (request.BodyTooLarge || request.Busy) return forbidden(in);
  const std::string_view path = pathOf(in.target());
  if (path == "/pair") {
    if (in.method() != http::verb::post) return forbidden(in);
    return pairDevice(site, request);
  }
  // After screen and the /pair branch only /api and /state are left, so anything that is not /api
  // is a read.
  const bool change = path == "/api";
  if (in.method() != (change ? http::verb::post : http::verb::get)) return forbidden(in);
  // The signature is checked before the body is decoded, so nothing an unpaired sender writes
  // reaches the JSON decoder. For a change the new counter is on disk before the operation runs,
  // so a restart cannot make the same request valid again.
  auto name =
      site.Store.admit(signatureOf(in), {in.method_string(), in.target(), in.body()}, change);
  if (!name) return forbidden(in);
  Request op;
  if (change) {
    auto decoded = decodeRequest(in.body());
    if (!decoded) return textReply(in, http::status::bad_request, "명령 형식 오류");
    op = std::move(*decoded);
    if (!phoneMay(op.Op)) {
      platform::logLine("원격 " + *name + ": 거부 " + loggable(op.Op));
      return textReply(in, http::status::forbidden, "휴대폰에서는 할 수 없는 작업입니다");
    }
  }
  std::string body;
  Status applied;
  {
    // One lock spans the operation and the state, so the reply shows the show as this operation
    // left it, with no other change in between. For a read, applied keeps its default, which is
    // success. The log line is written after the lock is released.
    auto live = site.Program.lock();
    if (change) applied = apply(site.Program, *live, op, Clock::now());
    if (applied) {
      body = phoneState(*live, *name, revOf(in.target()), wantsStage(in.target()), Clock::now());
    }
  }
  if (change) {
    // op.Op needs no loggable here, because phoneMay has let through only its own fixed words;
    // op.Key is still the phone's text.
    std::string line = fmt::format("원격 {}: {} {}", *name, op.Op, loggable(op.Key));
    if (op.Op == "brightness") line += fmt::format(" {}", op.Index);
    if (!applied) line += " · " + applied.error().text();
    platform::logLine(line);
  }
  if (!applied) return textReply(in, http::status::bad_request, applied.error().text());
  return jsonReply(in, std::move(body));
}

}  // namespace

// A list of what is allowed: an operation added elsewhere stays closed to phones until it is named
// here.
bool phoneMay(std::string_view op) {
  return op == "trigger" || op == "brightness";
}

// The closure copies site, but its App, DeviceStore and Pairing are references, so all three must
// outlive the server that holds the handler. The same goes for phoneScreen.
HttpHandler phoneHandler(PhoneSite site) {
  return [site](const HttpRequest& in) { return handle(site, in); };
}

HttpScreen phoneScreen(PhoneSite site) {
  return [site](const Message& head) { return screen(site, head); };
}

}  // namespace vedad
