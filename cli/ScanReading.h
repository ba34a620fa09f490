#pragma once
// How check, show and get take the bytes of a named save: mapped, looked at
// where the system's cache holds them, or read through one buffer used
// again for each piece. Which is faster depends on the machine (a mapping's
// first touch of each page is a fault; a read is a copy), so both are kept
// and both are tested; VELMORIA_SCAN_READ picks one ("mapped" or
// "buffered"), and without it the tool reads the way kDefaultScanReading
// says, the one measured faster.

namespace velmoria::cli {

enum class ScanReading { Mapped, Buffered };

// Measured as whole processes on a shared virtual machine at ten million
// entries, the buffer was the faster for check, get and show (its reads
// cost no page-table work, which a guest's page faults pay dearly for), at
// a million about as fast; and it holds a few megabytes where the mapping
// counts the whole file. bench/ProcessBench.cpp times both ways each run.
inline constexpr ScanReading kDefaultScanReading = ScanReading::Buffered;

// The way asked for by VELMORIA_SCAN_READ, else the default. Another value
// is a CommandFailure that names the two it takes.
ScanReading ChosenScanReading();

} // namespace velmoria::cli
