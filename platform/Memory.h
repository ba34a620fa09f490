#pragma once
// Memory straight from the system's pages rather than the heap, for blocks
// of many megabytes: not zeroed by the program, given back whole when freed,
// and in huge pages where the system offers them (not on Windows, where
// they need a privilege).

#include <cstddef>

namespace velmoria::platform {

// The size of the huge pages asked for; a mapped block starts at a multiple
// of it.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// At least bytes (rounded up to kLargePageSize) of readable and writable
// memory; throws std::bad_alloc when there is none.
void* MapPages(std::size_t bytes);
// Gives back a block of MapPages with the same size.
void UnmapPages(void* block, std::size_t bytes) noexcept;

class File;

// The first bytes (> 0) of an open file, mapped read-only: the pages are the
// system's cache of the file, neither copied nor zeroed, read in as they are
// first touched, so a job that looks at each byte once costs no fresh memory.
// Throws SystemError.
const char* MapFileForReading(const File& file, std::size_t bytes);
// Gives back a mapping of MapFileForReading with the same size.
void UnmapFile(const char* mapped, std::size_t bytes) noexcept;

// Another program cut short a file while it was mapped for reading (POSIX
// lets it; Windows refuses to shorten a mapped file). Reading past its new
// end then gives zero bytes instead of ending the process with SIGBUS, and
// this turns true for the rest of the run: what was read is not the file.
bool MappedFileWasCut() noexcept;

} // namespace velmoria::platform
