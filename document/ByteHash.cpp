/*
 * Hashes bytes two ways. NameHashHex folds them with FNV-1a into a hex string of bounded width.
 * ContentDigest wraps an XXH3 128-bit streaming state that Add feeds and Result reads.
 */
#include "document/ByteHash.h"

#include <cstdio>
#include <new>
#include <xxhash.h>

namespace velmoria {

std::string NameHashHex(std::string_view bytes, std::size_t digits) {
    // Multiplication wraps modulo 2^64, and an empty input returns the starting value's hex.
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : bytes) {
        h = (h ^ c) * 1099511628211ull;
    }
    // The buffer holds 16 hex digits plus the NUL that snprintf writes. digits is capped at 16,
    // and 0 gives an empty string.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return std::string(text, digits < 16 ? digits : 16);
}

struct ContentDigest::State {
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {
    // XXH3_createState returns null when out of memory, and the state must be reset before the
    // first update.
    if (state_->xxh == nullptr) {
        throw std::bad_alloc();
    }
    Reset();
}

ContentDigest::~ContentDigest() = default;

void ContentDigest::Reset() {
    XXH3_128bits_reset(state_->xxh);
}

void ContentDigest::Add(std::string_view bytes) {
    XXH3_128bits_update(state_->xxh, bytes.data(), bytes.size());
}

std::string ContentDigest::Result() const {
    // The canonical form is big-endian, so the 16 bytes are the same on every machine.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
    return std::string(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
}

std::string ContentDigest::Of(std::string_view bytes) {
    ContentDigest digest;
    digest.Add(bytes);
    return digest.Result();
}

} // namespace velmoria
