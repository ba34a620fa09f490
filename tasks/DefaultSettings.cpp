#include "tasks/DefaultSettings.h"

#include <cstddef>

namespace velmoria {
namespace detail {
// Defined in the source generated from the .ini file.
extern const unsigned char kDefaultSettingsBytes[];
extern const std::size_t kDefaultSettingsSize;
} // namespace detail

std::string_view DefaultSettingsText() {
    return {reinterpret_cast<const char*>(detail::kDefaultSettingsBytes),
            detail::kDefaultSettingsSize};
}

} // namespace velmoria
