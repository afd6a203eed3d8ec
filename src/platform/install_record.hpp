#pragma once
// The installation's record, which the installer writes: the file "KR570Vodur/uninstall.json" in
// the user's configuration folder, one JSON object of string values.
#include <map>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace vedad::platform {

// The record's string values by name (values of other types are left out).
using InstallRecord = std::map<std::string, std::string>;

std::string installRecordPath(const std::string& configDir);

// Nothing when the file does not exist; an error when it cannot be read or is not an object.
Result<std::optional<InstallRecord>> readInstallRecord(const std::string& path);

// Sets one string value in the existing record and writes it back atomically (0600), keeping
// everything else in it as it was. A missing record is an error.
Status writeInstallValue(const std::string& path, const std::string& name,
                         const std::string& value);

}  // namespace vedad::platform
