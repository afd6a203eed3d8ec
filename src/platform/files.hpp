#pragma once
// Files on disk.
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vedad::platform {

// The whole file; nothing when it does not exist; an error when it exists but cannot be read.
Result<std::optional<std::string>> readFile(const std::string& path);

// Replaces path with data in one step: missing folders are created (0700), the data goes to
// path + ".tmp" (0600) and is flushed to disk, then renamed over path, and the folder is
// flushed, so a power cut leaves either the old or the new file, never a torn one.
Status writeFileAtomic(const std::string& path, const std::string& data);

// The names of the plain files in folder; none when the folder does not exist.
Result<std::vector<std::string>> listFiles(const std::string& folder);

// The names of the folders in folder (not links to them); none when the folder does not exist.
Result<std::vector<std::string>> listFolders(const std::string& folder);

// The path of name inside folder, both UTF-8, joined as this system joins paths.
std::string childPath(const std::string& folder, const std::string& name);

// Removes the file; a file already gone is no error.
Status removeFile(const std::string& path);

// Creates the folder and its missing parents with owner-only permission; the parent of each
// folder made is flushed, so the new folder outlives a power cut.
Status makeFolders(const std::string& folder);

}  // namespace vedad::platform
