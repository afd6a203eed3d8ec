#pragma once
// Whether this copy takes part in updates, where the update folder comes from, the start-up
// hand-over to a staged release and the checker that runs every 6 hours.
//
// The installation's record is the file "KR570Vodur/uninstall.json" in the user's configuration
// folder: string values "InstallLocation", "DisplayVersion", "UpdateBase" and "Verifier" (the
// absolute path of the program that proves a setup program genuine). Releases are staged in the
// user's cache folder under "KR570 Vedad/Updates".
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "base/error.hpp"
#include "update/stage.hpp"

namespace vedad {

// The longest update address the user may enter, in bytes.
inline constexpr std::size_t kMaxUpdateBase = 512;
inline constexpr const char* kBadUpdateBase =
    "설치판에서 발급받은 HTTPS 배포 폴더 주소를 확인하세요";

// Everything one checking task needs.
struct CheckPlan {
  std::string Base;      // the update folder address
  std::string Folder;    // the local update folder
  std::string Version;   // the installed version
  vedad::Verify Verify;  // proves a setup program genuine
};

// Where the updater finds its installation and how it starts its task; tests replace them.
struct UpdateHost {
  std::string Executable;  // path of the running program; empty when unknown
  std::string ConfigDir;   // holds KR570Vodur/uninstall.json; empty when unknown
  std::string CacheDir;    // holds "KR570 Vedad/Updates"; empty when unknown
  // Runs checkUpdates as a task of its own for the rest of the process.
  std::function<void(App&, CheckPlan)> StartChecks;
};

// The running program's own paths and a detached checking thread.
UpdateHost systemHost();

// True when the address is a valid update folder address (https, host, optional port, plain
// path segments, nothing else).
bool validUpdateBase(std::string_view address);

// The start-up step of a normal (not headless) start, before any task runs and without the lock
// held. Installs a newer staged release: true means the setup program has been started and the
// process must end now. Otherwise sets version, updateStatus and needsUpdateURL and, when an
// update address is known, starts the checker.
bool beginUpdates(App& app, const UpdateHost& host = systemHost());

// The "updateBase" request: the address the user typed. Accepted only while updates wait for an
// address; a final "/" is dropped and the address is stored with saveUpdateBase. Fails with
// kBadUpdateBase for a refused address. Called with the lock held (live belongs to app).
Status configureUpdates(App& app, Live& live, std::string_view address,
                        const UpdateHost& host = systemHost());

// Stores the address as "UpdateBase" in the installation's record and starts the checker.
// Called with the lock held.
Status saveUpdateBase(App& app, Live& live, const std::string& address,
                      const UpdateHost& host = systemHost());

// The checking task: stages the latest release now and every 6 hours after the previous check
// ended, and records each outcome in updateStatus. Never returns.
[[noreturn]] void checkUpdates(App& app, CheckPlan plan);

}  // namespace vedad
