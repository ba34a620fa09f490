/*
 * Reads little-endian words from bytes and checks that a save starts with two zero words.
 * IsValidSaveFile tests the length first, so its two ReadStreamWord calls never throw.
 */
#include "document/SaveFile.h"

#include "document/UserErrors.h"

#include <filesystem>

namespace velmoria {

std::uint32_t ReadStreamWord(std::string_view bytes, std::size_t& at) {
    // Comparing at with the size first keeps size minus at from wrapping around.
    if (at > bytes.size() || bytes.size() - at < 4) {
        throw FileError("read", std::filesystem::path("memory"), "It ends inside a word");
    }
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    const std::uint32_t word = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    at += 4;
    return word;
}

bool IsValidSaveFile(std::string_view start) {
    if (start.size() < kSavePrefixSize) {
        return false;
    }
    std::size_t at = 0;
    return ReadStreamWord(start, at) == 0 && ReadStreamWord(start, at) == 0;
}

} // namespace velmoria
