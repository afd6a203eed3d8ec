/*
 * Reads and edits a JSON object of named string values kept in a file under a configuration
 * folder. Both public operations load it through readObject, which keeps three outcomes apart: an
 * error, no file, and a parsed object. Reading passes a missing file on as an empty optional,
 * while writing turns it into an error, so a record is changed here but not created.
 */
#include "platform/install_record.hpp"

#include <filesystem>

#include "base/json.hpp"
#include "platform/files.hpp"

namespace vedad::platform {
namespace {

// The record's object; nothing when the file does not exist.
Result<std::optional<boost::json::object>> readObject(const std::string& path) {
  auto text = readFile(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<boost::json::object>{};
  auto doc = json::parse(**text);
  if (!doc) return fail(path, doc.error());
  if (!doc->is_object()) return fail(path + ": not a JSON object");
  return std::optional<boost::json::object>(std::move(doc->get_object()));
}

}  // namespace

std::string installRecordPath(const std::string& configDir) {
  return (std::filesystem::path(configDir) / "KR570Vodur" / "uninstall.json").string();
}

Result<std::optional<InstallRecord>> readInstallRecord(const std::string& path) {
  auto object = readObject(path);
  if (!object) return std::unexpected(object.error());
  if (!*object) return std::optional<InstallRecord>{};
  InstallRecord record;
  for (const auto& member : **object) {
    // Members of another type are skipped without an error: {"a":"x","n":1} gives a record holding
    // just a.
    if (member.value().is_string()) {
      record[std::string(member.key())] = std::string(member.value().get_string());
    }
  }
  return std::optional<InstallRecord>(std::move(record));
}

Status writeInstallValue(const std::string& path, const std::string& name,
                         const std::string& value) {
  auto object = readObject(path);
  if (!object) return std::unexpected(object.error());
  if (!*object) return fail("open " + path + ": No such file or directory");
  (**object)[name] = value;
  // The whole object is written back, so members that readInstallRecord skips survive the change.
  return writeFileAtomic(path, json::encode(**object, 2));
}

}  // namespace vedad::platform
