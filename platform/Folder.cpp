// What a Folder does the same on every system; its system calls are in
// posix/Folder.cpp and win32/Folder.cpp.

#include "platform/Folder.h"

#include "platform/SystemError.h"

#include <optional>
#include <random>

namespace velmoria::platform {

File Folder::CreateTemporary(const std::string& prefix, std::size_t suffixLength,
                             std::string& name) const {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // Every try taken: the last refusal, which says the names exist, in the
    // system's own words.
    std::optional<SystemError> taken;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (std::size_t i = 0; i < suffixLength; ++i) {
            name += kLetters[random() % (sizeof kLetters - 1)];
        }
        try {
            return CreateExclusive(name);
        } catch (const SystemError& error) {
            if (error.Kind() != ErrorKind::Exists) {
                throw;
            }
            taken = error;
        }
    }
    throw *taken;
}

} // namespace velmoria::platform
