#pragma once
// The two hashes the core takes of bytes: a short one of a name, to build
// names of its own that fit wherever the name fits, and a digest of a
// file's content, to tell whether a file still holds what was written.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velmoria {

// FNV-1a of the bytes, as its first `digits` hex digits (at most 16). Fixed
// for good: the names built from it must stay the same from run to run.
std::string NameHashHex(std::string_view bytes, std::size_t digits = 16);

// A 128-bit digest (XXH3) of bytes handed over in pieces; equal pieces in
// any cut give the same digest.
class ContentDigest {
public:
    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    void Reset();
    void Add(std::string_view bytes);
    // The digest so far, 16 bytes; never empty.
    std::string Result() const;

    static std::string Of(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace velmoria
