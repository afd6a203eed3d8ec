#include "http/handler.hpp"

#include <expected>
#include <optional>
#include <string>

#include <boost/describe/class.hpp>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/pct_string_view.hpp>
#include "app/catalog.hpp"
#include "app/dispatch.hpp"
#include "app/output_control.hpp"
#include "base/json.hpp"
#include "fixtures/library.hpp"
#include "http/api_marker.hpp"
#include "http/request.hpp"
#include "http/snapshot.hpp"
#include "http/static_files.hpp"
#include "surface/dock_protocol.hpp"
#include "surface/key_art.hpp"
#include "surface/panel.hpp"

namespace vedad {
namespace {

constexpr std::string_view kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "frame-ancestors 'none'; base-uri 'none'";
constexpr std::string_view kFormatError = "명령 형식 오류";
// Another large request is being handled; large ones are taken one at a time.
constexpr std::string_view kBusy = "다른 큰 요청을 처리하는 중입니다. 잠시 후 다시 시도하세요";

namespace urls = boost::urls;
using Message = http::request<http::string_body>;

struct Target {
  std::string Path;  // percent-decoded
  std::string Query;
};

std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
  auto encoded = urls::make_pct_string_view(s);
  if (!encoded) return std::nullopt;
  urls::encoding_opts options;
  options.space_as_plus = plusIsSpace;
  return encoded->decode(options);
}

// Only the origin form ("/path?query") is served; a proxy's absolute form is refused.
std::optional<Target> parseTarget(std::string_view target) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  auto q = target.find('?');
  auto path = percentDecode(target.substr(0, q), false);
  if (!path) return std::nullopt;
  Target t{std::move(*path), ""};
  if (q != std::string_view::npos) t.Query = std::string(target.substr(q + 1));
  return t;
}

// The first value of the query parameter, if it is there. Each pair is read on its own, so one
// broken pair (which makes Boost.URL refuse the whole query) does not hide the others.
std::optional<std::string> queryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = pair.find('=');
    auto name = percentDecode(pair.substr(0, eq), true);
    if (!name || *name != key) continue;
    if (eq == std::string_view::npos) return std::string();
    auto value = percentDecode(pair.substr(eq + 1), true);
    if (value) return value;
  }
  return std::nullopt;
}

HttpReply reply(const Message& in, http::status status) {
  HttpReply r(status, in.version());
  r.set(http::field::cache_control, "no-store");
  r.set("Content-Security-Policy", kPolicy);
  return r;
}

HttpReply textReply(const Message& in, http::status status, std::string_view message) {
  HttpReply r = reply(in, status);
  r.set(http::field::content_type, "text/plain; charset=utf-8");
  r.set("X-Content-Type-Options", "nosniff");
  r.body() = std::string(message) + "\n";
  return r;
}

HttpReply jsonReply(const Message& in, std::string body) {
  HttpReply r = reply(in, http::status::ok);
  r.set(http::field::content_type, "application/json");
  r.body() = std::move(body);
  return r;
}

HttpReply forbidden(const Message& in) {
  return textReply(in, http::status::forbidden, "Forbidden");
}

// The one value of a header that must appear at most once; nothing when it is absent or
// repeated.
std::optional<std::string_view> single(const Message& in, http::field field) {
  auto range = in.equal_range(field);
  if (range.first == range.second) return std::string_view{};
  auto first = range.first;
  if (++range.first != range.second) return std::nullopt;
  return std::string_view(first->value());
}

HttpReply webFile(const Message& in, const std::string& path) {
  const WebFile* file = findWebFile(path);
  if (file == nullptr) return textReply(in, http::status::not_found, "404 page not found");
  HttpReply r = reply(in, http::status::ok);
  r.set(http::field::content_type, contentType(file->Path));
  r.body() = std::string(file->Data);
  return r;
}

HttpReply ports(App& app, const Message& in) {
  std::vector<std::string> names;
  if (app.ScanPorts) names = app.ScanPorts();
  boost::json::value list = nullptr;
  if (!names.empty()) list = json::toValue(names);
  return jsonReply(in, json::encode(list) + "\n");
}

// Key pictures from the dashboard: prepared without the lock, stored only if no change of
// the show made them outdated meanwhile. The lock, still held, once they are stored.
std::expected<App::Lock, HttpReply> uploadArt(App& app, const Message& in, Request& request) {
  std::vector<Face> faces;
  bool logo = false;
  {
    auto live = app.lock();
    faces = catalog(*live);
    logo = live->Engine.BackgroundLogo;
  }
  auto prepared = prepareArt(faces, request.Images);
  if (prepared && logo) {
    if (auto r = addWallpaper(*prepared); !r) prepared = std::unexpected(r.error());
  }
  if (!prepared) {
    return std::unexpected(textReply(in, http::status::bad_request, prepared.error().text()));
  }
  auto live = app.lock();
  if (request.Art != live->Dock.ArtID) {
    return std::unexpected(textReply(in, http::status::conflict, "구성이 변경되었습니다"));
  }
  live->Dock.Art = std::move(*prepared);
  ++live->Dock.ArtID;
  live->Dock.Input.Error.clear();
  return live;
}

// The dock's wake sequence, written without the application lock. The lock, taken again, once
// the dock woke.
std::expected<App::Lock, HttpReply> wake(const Message& in, App& app) {
  Status woken;
  {
    auto dock = app.lockDock();
    woken = wakeDock(app.Hid);
  }
  if (!woken) {
    return std::unexpected(textReply(in, http::status::bad_request, woken.error().text()));
  }
  auto live = app.lock();
  live->Dock.Awake = true;
  ++live->Dock.ArtID;
  live->Dock.Input.Error.clear();
  return live;
}

// /api (with its decoded request) and /state (with none).
HttpReply api(App& app, const Message& in, const Target& target, Request request) {
  const bool picture = request.Op == "panelArtV7";
  const bool waking = request.Op == "wake";
  const bool restoring = request.Op == "restore";
  if (restoring) {
    // The copy is read from disk before the lock is taken; the dispatcher validates it.
    auto show = app.Backups.load(request.Key);
    if (!show) return textReply(in, http::status::bad_request, show.error().text());
    request.Config = std::move(*show);
  }
  auto held = picture  ? uploadArt(app, in, request)
              : waking ? wake(in, app)
                       : std::expected<App::Lock, HttpReply>(app.lock());
  if (!held) return std::move(held.error());
  Status applied;
  std::string body;
  std::optional<OutputOpening> opening;
  auto encode = [&](Live& live) {
    auto rev = queryValue(target.Query, "rev");
    bool withShow = !rev || *rev != std::to_string(live.Engine.Rev);
    body = encodeState(live, withShow, Clock::now());
  };
  {
    App::Lock live = std::move(*held);
    if (!picture && !waking && !request.Op.empty()) {
      applied = apply(app, *live, request, Clock::now());
      opening = std::exchange(live->Output.Queued, std::nullopt);
    }
    if (applied && !(opening && request.Op == "start")) encode(*live);
  }
  if (opening && request.Op == "start") {
    // The start's reply says how the opening went, so it waits for it, without the lock.
    applied = runStart(app, *opening);
    if (applied) encode(*app.lock());
  } else {
    startQueued(app, std::move(opening));
  }
  if (!applied) return textReply(in, http::status::bad_request, applied.error().text());
  // The copy of the replaced show is on disk before the reply, so the list shows it.
  if (restoring) writeBackups(app);
  return jsonReply(in, std::move(body));
}

// The copies of the show, newest first, read without the lock; copies still queued are
// written first, so one taken just before (an import's, say) is listed.
HttpReply backups(App& app, const Message& in) {
  writeBackups(app);
  const std::vector<BackupInfo> list = app.Backups.list();
  std::string out;
  json::Writer w(out);
  w.beginObject();
  w.key("Protected");
  w.boolean(app.Backups.Protected);
  w.key("Error");
  w.string(app.Backups.error());
  w.key("Backups");
  if (list.empty()) {
    w.null();
  } else {
    json::write(w, list);
  }
  w.endObject();
  return jsonReply(in, out + "\n");
}

// A definition asked for: File names one of the library's list, or Text is the content of a
// file the operator picked, Name its file name.
struct FixturePick {
  std::string File;
  std::string Name;
  std::string Text;
};
BOOST_DESCRIBE_STRUCT(FixturePick, (), (File, Name, Text))

// The fixture library: GET lists the definitions of the library folders; POST reads one.
// Files only, no lock.
HttpReply fixtures(App& app, const Message& in) {
  std::string out;
  json::Writer w(out);
  if (in.method() != http::verb::post) {
    json::write(w, scanLibrary(app.FixtureFolders));
    return jsonReply(in, out + "\n");
  }
  FixturePick pick;
  auto body = json::parse(in.body());
  if (!body || !json::readInto(*body, pick)) {
    return textReply(in, http::status::bad_request, kFormatError);
  }
  auto definition = pick.File.empty() ? readDefinition(pick.Text, pick.Name)
                                      : readLibraryFile(app.FixtureFolders, pick.File);
  if (!definition) return textReply(in, http::status::bad_request, definition.error().text());
  json::write(w, *definition);
  return jsonReply(in, out + "\n");
}

HttpReply art(App& app, const Message& in) {
  boost::json::array faces;
  uint64_t id = 0;
  {
    auto live = app.lock();
    for (const Face& f : catalog(*live)) faces.push_back(toJSON(f));
    id = live->Dock.ArtID;
  }
  boost::json::object o;
  o["Faces"] = std::move(faces);
  o["ID"] = id;
  return jsonReply(in, json::encode(o) + "\n");
}

// The exact Host, and no Origin but the page's own.
bool fromPage(const Message& in) {
  auto host = single(in, http::field::host);
  if (!host || *host != kServedHost) return false;
  auto origins = in.equal_range(http::field::origin);
  for (auto it = origins.first; it != origins.second; ++it) {
    if (!it->value().empty() && it->value() != kServedOrigin) return false;
  }
  return true;
}

bool marked(const Message& in) {
  auto marker = in.find("X-Talvik");
  return marker != in.end() && marker->value() == kApiMarker;
}

// Everything the head decides, in order: the page checks, the web files, the marker, and
// every API path but a POST to /api, which needs its body (nothing is returned then).
std::optional<HttpReply> screen(App& app, const Message& in) {
  if (!fromPage(in)) return forbidden(in);
  auto target = parseTarget(in.target());
  if (!target) return textReply(in, http::status::bad_request, "Bad Request");
  const std::string& path = target->Path;
  if (path != "/api" && path != "/state" && path != "/ports" && path != "/art" &&
      path != "/backups" && path != "/fixtures") {
    return webFile(in, path);
  }
  if (!marked(in)) return forbidden(in);
  if (path == "/ports") return ports(app, in);
  if (path == "/art") return art(app, in);
  if (path == "/backups") return backups(app, in);
  if (path == "/fixtures" && in.method() != http::verb::post) return fixtures(app, in);
  if (path == "/state") return api(app, in, *target, Request{});
  if (in.method() != http::verb::post) {
    return textReply(in, http::status::bad_request, kFormatError);
  }
  return std::nullopt;
}

HttpReply handle(App& app, const HttpRequest& in) {
  if (auto answered = screen(app, in.Message)) return std::move(*answered);
  if (in.BodyTooLarge) return textReply(in.Message, http::status::bad_request, kFormatError);
  if (in.Busy) return textReply(in.Message, http::status::service_unavailable, kBusy);
  if (parseTarget(in.Message.target())->Path == "/fixtures") return fixtures(app, in.Message);
  auto decoded = decodeRequest(in.Message.body());
  if (!decoded) return textReply(in.Message, http::status::bad_request, kFormatError);
  return api(app, in.Message, *parseTarget(in.Message.target()), std::move(*decoded));
}

}  // namespace

bool fromDashboard(const Message& in) {
  return fromPage(in) && marked(in);
}

HttpHandler handler(App& app) {
  return [&app](const HttpRequest& in) { return handle(app, in); };
}

HttpScreen screen(App& app) {
  return [&app](const Message& head) { return screen(app, head); };
}

HttpRoles roles() {
  HttpRoles r;
  r.Quick = [](const Message& head) {
    auto target = parseTarget(head.target());
    if (!target) return true;
    const std::string& path = target->Path;
    return path == "/state" || path == "/ports" ||
           (path != "/api" && path != "/art" && path != "/backups");
  };
  r.Kept = [](const Message& head) {
    auto marker = head.find("X-Talvik");
    auto host = single(head, http::field::host);
    return marker != head.end() && marker->value() == kApiMarker && host && *host == kServedHost;
  };
  return r;
}

}  // namespace vedad
