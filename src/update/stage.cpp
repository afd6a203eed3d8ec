/*
 * Brings a newer release from the update address into the local folder. The manifest is held in
 * memory and judged first; then either the program already staged is verified again and reused, or
 * a new one streams into a temporary file while it is hashed. Checksum, verifier, rename and
 * manifest follow in that order, and a failure returns before the next step.
 */
#include "update/stage.hpp"

#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/temp_file.hpp"
#include "update/digest.hpp"
#include "update/fetch.hpp"
#include "update/release.hpp"

namespace vedad {
std::string folderAddress(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/";
}

Result<std::string> stageUpdate(HttpsClient& client, const std::string& base,
                                const std::string& folder, const std::string& installed,
                                const Verify& verify) {
  const std::string remote = folderAddress(base);
  std::string manifest;
  auto fetched = fetchUpdate(
      client, remote + kManifestName,
      [&](std::string_view piece) -> Status {
        manifest.append(piece);
        return {};
      },
      kMaxManifest);
  if (!fetched) return std::unexpected(fetched.error());
  auto offered = parseRelease(manifest, installed);
  if (!offered) return std::unexpected(offered.error());
  if (offered->Version.empty()) return std::string();

  if (auto r = platform::makeFolders(folder); !r) return std::unexpected(r.error());
  const std::string manifestPath = folder + "/" + kManifestName;
  const std::string setupPath = folder + "/" + kSetupName;

  // A missing or unreadable local manifest, different bytes or a failed verification is no error
  // here: it only leads to a fresh download.
  if (auto local = platform::readFile(manifestPath); local && *local && **local == manifest) {
    if (verify({setupPath}, offered->Version, offered->SHA256)) return offered->Version;
  }

  // Owner-only like every file here, and executable: the hand-over runs this very file.
  auto temp = platform::TempFile::create(folder, "setup-", ".exe", 0700);
  if (!temp) return std::unexpected(temp.error());
  Sha256 digest;
  auto download = fetchUpdate(
      client, remote + kSetupName,
      [&](std::string_view piece) -> Status {
        digest.add(piece);
        return temp->write(piece);
      },
      kMaxSetup);
  // Closed whether or not the download succeeded, so that an error on closing is reported too,
  // joined to the download's if both fail.
  auto closed = temp->close();
  if (!download && !closed) return std::unexpected(join(download.error(), closed.error()));
  if (!download) return std::unexpected(download.error());
  if (!closed) return std::unexpected(closed.error());

  // hex gives lower case, while the manifest's hash may hold capitals.
  if (!equalFold(digest.hex(), offered->SHA256)) return fail(kChecksumMismatch);
  if (auto r = verify({temp->path()}, offered->Version, offered->SHA256); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = temp->renameTo(setupPath); !r) return std::unexpected(r.error());
  // Last, so a manifest never stands beside a program that has not passed both checks.
  if (auto r = platform::writeFileAtomic(manifestPath, manifest); !r) {
    return std::unexpected(r.error());
  }
  return offered->Version;
}

}  // namespace vedad
