#pragma once
// The record in a save's backups subfolder of the resolved path it was made
// for (kHomeRecord), by which the other names of a hard-linked save find
// its history. For the backups' own files.

#include "platform/Folder.h"

#include <optional>
#include <string>

namespace velmoria::backups {

// The resolved path a subfolder records, read through the checked folders;
// nothing for a folder this user must not use, or one without a record
// (one an earlier version made).
std::optional<std::string> HomeOf(const platform::Folder& root, const std::string& rootPath,
                                  const std::string& subfolder);

// Gives the save's own subfolder its record, so the file's other names find
// it. Only an index: a save whose record could not be written is kept all
// the same, and the next one writes it.
void KeepHome(const platform::Folder& dir, const std::string& savePath);

} // namespace velmoria::backups
