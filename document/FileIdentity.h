#pragma once
// Which file a save was read from, found once when it is opened, so that a
// name swapped for a link or another file later is never written through.

#include "platform/File.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmoria {

using FileIdentity = platform::FileIdentity;

// The file behind a name: the folder and name it has after every link was
// followed, and its identity. exists is false for a name that is to be
// created.
struct FileLocation {
    std::filesystem::path given; // as the user named it, for messages
    std::string folder;          // the resolved folder, as platform::PathText
    std::string name;            // the last part of the resolved name, as a Folder names it
    FileIdentity id;
    bool exists = false;
};

// Saves of this size or more are refused before a byte is read.
inline constexpr std::uint64_t kMaxSaveSize = std::uint64_t{1} << 32;

// Opens an existing regular file for reading without ever blocking (a FIFO
// is refused, not waited on) and, when where is given, finds where it
// lives. Throws FileError naming the file when it cannot be opened, is no
// regular file, or is at least maxSize bytes long. The one open check of
// both front ends.
platform::File OpenRegularForReading(const std::filesystem::path& path, std::uint64_t maxSize,
                                     FileLocation* where);

// Where a save may be written that was not opened first (an output file):
// an existing regular file, links followed, or a new name in an existing
// folder. Refuses anything else (a device, FIFO, socket or folder, a
// dangling link, a loop of links) with a FileError naming the path. The
// path's bytes reach the system as given, whatever their encoding.
FileLocation LocateOutput(const std::filesystem::path& path);

// The spelling the folder lists the entry name under: name itself, except
// on a file system that ignores letter case, where "s3.sav" finds the file
// listed as "S3.sav". Writing back under the typed spelling would rename
// the file (and a FUSE exFAT may fail when one file is open under two
// spellings), so every location of an existing file uses the listed one.
std::string NameOnDisk(const std::string& folder, const std::string& name);

// The whole of a file, from its start; throws FileError on a read error.
std::string ReadWhole(const platform::File& file, const std::filesystem::path& path);

} // namespace velmoria
