#include "cli/ScanReading.h"

#include "cli/Command.h"
#include "cli/TextEscapes.h"
#include "platform/KnownFolders.h"

#include <string>

namespace velmoria::cli {

ScanReading ChosenScanReading() {
    const auto given = platform::PathFromEnvironment("VELMORIA_SCAN_READ");
    if (!given) {
        return kDefaultScanReading;
    }
    const std::string word = given->string();
    if (word == "mapped") {
        return ScanReading::Mapped;
    }
    if (word == "buffered") {
        return ScanReading::Buffered;
    }
    // A mistyped word would otherwise measure or test the other way unseen.
    throw CommandFailure("VELMORIA_SCAN_READ is \"" + VisibleText(word) +
                         "\"; it takes \"mapped\" or \"buffered\"");
}

} // namespace velmoria::cli
