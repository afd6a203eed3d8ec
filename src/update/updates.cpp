/*
 * Connects a program start with the update cycle. beginUpdates reads the installation record,
 * stops unless the running program is the installed one, and then either launches a staged release
 * or starts the checking task. When the record holds no valid address, configureUpdates takes one
 * from the user later, and saveUpdateBase stores it and starts the same task. checkUpdates works
 * from its CheckPlan for the rest of the process and reports through the shared App, whose lock
 * guards the status.
 */
#include "update/updates.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <boost/url/parse.hpp>

#include "base/build_version.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/install_record.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "update/launch.hpp"
#include "update/release.hpp"
#include "update/schedule.hpp"
#include "update/verify.hpp"

namespace vedad {
namespace {

namespace fs = std::filesystem;
namespace urls = boost::urls;

// A missing entry and an empty one both give an empty text; a caller that must tell them apart
// asks the record itself.
std::string value(const platform::InstallRecord& record, const std::string& name) {
  auto it = record.find(name);
  return it == record.end() ? std::string() : it->second;
}

// Both places that start the checker take the folder from here, so releases are staged where the
// next start looks.
std::string updateFolder(const std::string& cacheDir) {
  return platform::utf8FromPath(platform::pathFromUtf8(cacheDir) / "KR570 Vedad" / "Updates");
}

// The running program is the installed one only when it is InstallLocation's program.
bool installedCopy(const std::string& location, const std::string& executable) {
  if (location.empty() || executable.empty()) return false;
  // Works on the text alone: "a/./b" and "a/c/../b" both become "a/b", while symbolic links are
  // not resolved.
  auto normal = [](const fs::path& p) { return platform::utf8FromPath(p.lexically_normal()); };
  return equalFold(normal(platform::pathFromUtf8(location) / platform::kProgramFile),
                   normal(platform::pathFromUtf8(executable)));
}

// Errors are dropped, so a missing file is no problem. The manifest goes first: if the process
// ends in between, a program without a manifest remains, which beginUpdates clears as a leftover.
void removeStaged(const std::string& folder, bool manifestToo) {
  std::error_code ec;
  if (manifestToo) fs::remove(platform::pathFromUtf8(folder) / kManifestName, ec);
  fs::remove(platform::pathFromUtf8(folder) / kSetupName, ec);
}

}  // namespace

UpdateHost systemHost() {
  return UpdateHost{
      .Executable = platform::executablePath(),
      .ConfigDir = platform::userConfigDir(),
      .CacheDir = platform::userCacheDir(),
      .StartChecks =
          [](App& app, CheckPlan plan) {
            // The thread holds app by reference and never ends, so app must live as long as the
            // process.
            std::thread([&app, plan = std::move(plan)] { checkUpdates(app, plan); }).detach();
          },
  };
}

// The language of ^https://[a-zA-Z0-9.-]+(:[0-9]+)?(/[a-zA-Z0-9._~-]+)*/?$, on the parts
// Boost.URL finds (std::regex recurses per repetition and overflows the stack on a long address).
bool validUpdateBase(std::string_view address) {
  auto url = urls::parse_absolute_uri(address);
  if (!url || url->scheme() != "https" || !url->has_authority() || url->has_userinfo() ||
      url->has_query() || url->has_fragment()) {
    return false;
  }
  auto only = [](std::string_view text, std::string_view extra) {
    // The ranges are spelled out so the locale has no say and bytes outside ASCII fail.
    return std::ranges::all_of(text, [&](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             extra.find(c) != std::string_view::npos;
    });
  };
  // The encoded form keeps "%", which is in neither list of extra characters, so an escape such as
  // "%2e" is refused in host and path alike.
  std::string_view host = url->encoded_host();
  if (host.empty() || !only(host, ".-")) return false;
  if (url->has_port() && url->port().empty()) return false;
  std::string_view path = url->encoded_path();
  // Each turn takes one slash and one segment. "/a/b/" loses "/a", then "/b", and the last slash
  // ends it with true; "//" leaves an empty segment and is refused.
  while (!path.empty()) {
    // Boost.URL 1.81 lets a path without its slash follow a port ("https://h:443x").
    if (path[0] != '/') return false;
    path.remove_prefix(1);
    if (path.empty()) return true;  // the optional final slash
    std::string_view segment = path.substr(0, path.find('/'));
    if (segment.empty() || !only(segment, "._~-")) return false;
    path.remove_prefix(segment.size());
  }
  return true;
}

bool beginUpdates(App& app, const UpdateHost& host) {
  if (host.ConfigDir.empty()) return false;
  auto read = platform::readInstallRecord(platform::installRecordPath(host.ConfigDir));
  if (!read || !*read) return false;
  const platform::InstallRecord& record = **read;
  if (!installedCopy(value(record, "InstallLocation"), host.Executable)) return false;

  // An installer records the version it installed; a record without one belongs to this build.
  std::string version = value(record, "DisplayVersion");
  // contains is needed because value gives "" for a missing entry too; an entry that is present
  // but empty stays empty.
  if (!record.contains("DisplayVersion")) version = kBuildVersion;
  const std::string base = value(record, "UpdateBase");
  {
    // The block gives the lock back before the staged files are read and the verifier runs, and
    // before it is taken again below.
    auto live = app.lock();
    live->Updater.Version = version;
    if (!validUpdateBase(base)) {
      live->Updater.NeedsURL = true;
      live->Updater.Status = kStatusWaiting;
      return false;
    }
  }
  if (host.CacheDir.empty()) return false;
  const std::string folder = updateFolder(host.CacheDir);
  const Verify verify = setupVerification(value(record, "Verifier"));

  // Three outcomes: a read error skips both branches and removes nothing, no manifest clears a
  // stray program, and a manifest is tried.
  auto staged = platform::readFile(folder + "/" + kManifestName);
  if (staged && !*staged) {
    removeStaged(folder, false);  // a program without its manifest is a leftover
  } else if (staged) {
    auto offered = parseRelease(**staged, version);
    if (offered && !offered->Version.empty() &&
        launchUpdate(folder, offered->Version, offered->SHA256, verify)) {
      return true;
    }
    // Reached when the manifest is invalid or not newer, or when verification or the launch
    // failed. Removing both files keeps the next start from trying them again.
    removeStaged(folder, true);
  }

  // Written before the task starts, or it could overwrite the outcome of a quick first check.
  app.lock()->Updater.Status = kStatusChecking;
  host.StartChecks(app, CheckPlan{base, folder, version, verify});
  return false;
}

Status configureUpdates(App& app, Live& live, std::string_view address, const UpdateHost& host) {
  // NeedsURL also keeps a second checker from starting: saveUpdateBase clears it, so a repeated
  // request is refused.
  if (!live.Updater.NeedsURL || address.size() > kMaxUpdateBase || !validUpdateBase(address)) {
    return fail(kBadUpdateBase);
  }
  std::string base(address);
  // One removal is enough, because validUpdateBase has refused a double slash.
  if (base.ends_with('/')) base.pop_back();
  return saveUpdateBase(app, live, base, host);
}

Status saveUpdateBase(App& app, Live& live, const std::string& address, const UpdateHost& host) {
  if (host.CacheDir.empty()) return fail("no user cache folder");
  if (host.ConfigDir.empty()) return fail("no user configuration folder");
  const std::string path = platform::installRecordPath(host.ConfigDir);
  auto record = platform::readInstallRecord(path);
  if (!record) return std::unexpected(record.error());
  if (!*record) return fail("open " + path + ": No such file or directory");
  if (auto r = platform::writeInstallValue(path, "UpdateBase", address); !r) return r;

  // Changed after the record was written, so a failure above leaves NeedsURL set and the user can
  // try again.
  live.Updater.NeedsURL = false;
  live.Updater.Status = kStatusChecking;
  // The caller holds the lock, so StartChecks must not wait for the task; the new thread gets the
  // lock once the caller lets go.
  host.StartChecks(app, CheckPlan{address, updateFolder(host.CacheDir), live.Updater.Version,
                                  setupVerification(value(**record, "Verifier"))});
  return {};
}

void checkUpdates(App& app, CheckPlan plan) {
  auto client = newHttpsClient();
  auto check = [&] {
    return stageUpdate(*client, plan.Base, plan.Folder, plan.Version, plan.Verify);
  };
  auto sleep = [](std::chrono::nanoseconds wait) {
    std::this_thread::sleep_for(wait);
    return true;
  };
  // sleep returns true each time, so runChecks keeps going by itself; the outer loop keeps the
  // promise of [[noreturn]].
  for (;;) runChecks(app, check, sleep);
}

}  // namespace vedad
