#pragma once
// Handing over to a staged setup program at start-up.
#include <string>

#include "base/error.hpp"
#include "update/stage.hpp"

namespace vedad {

// Opens the staged program and keeps it open, verifies exactly that file, deletes the staged
// manifest and starts that same file with "/S" "/KR570Restart" in the local folder without
// waiting. No error means the setup program runs and this program must end now.
Status launchUpdate(const std::string& folder, const std::string& version, const std::string& hash,
                    const Verify& verify);

}  // namespace vedad
