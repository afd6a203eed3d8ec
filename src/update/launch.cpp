#include "update/launch.hpp"

#include "platform/files.hpp"
#include "platform/process.hpp"

namespace vedad {

Status launchUpdate(const std::string& folder, const std::string& version, const std::string& hash,
                    const Verify& verify) {
  auto program = platform::Descriptor::openRead(folder + "/" + kSetupName);
  if (!program) return std::unexpected(program.error());
  // The verifier reads the file through the descriptor: what it proves is what will run.
  if (auto r = verify({program->procPath(), program->fd()}, version, hash); !r) return r;
  std::string manifest = folder + "/" + kManifestName;
  if (auto r = platform::removeFile(manifest); !r) return r;
  return platform::startDetached(*program, kSetupName, {"/S", "/KR570Restart"}, folder);
}

}  // namespace vedad
