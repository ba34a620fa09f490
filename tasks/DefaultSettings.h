#pragma once
// The default task settings text, compiled in from
// resources/VelmoraSavedGameEditor.ini byte for byte.

#include <string_view>

namespace velmoria {

std::string_view DefaultSettingsText();

} // namespace velmoria
