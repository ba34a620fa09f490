#pragma once
// Which text in the log may open in the web browser. Log lines carry paths,
// names and values from saves and from typing, so only a piece that is a web
// address by itself, every part of it what the reader sees, is a link; both
// front ends ask here, so a line links the same text in each.

#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

// The address a click on a link with this text opens: an http or https
// address, or one beginning "www." (opened as https), in printable ASCII,
// with a host of letters, digits, "-" and ".", no backslash and no user
// information. Scheme and host come back in lower case. None otherwise.
std::optional<std::string> LinkAddress(std::string_view text);

} // namespace velmoria
