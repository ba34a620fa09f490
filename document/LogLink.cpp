/*
 * Decides whether a log text is a web link and builds the address to open. The whole text must
 * first be printable ASCII. A scheme prefix is then matched without regard to case, the host is
 * read up to the first byte a host cannot hold, and an optional port is checked. The rest is
 * copied unchanged. Scheme and host are lowercased by hand, not through the locale.
 */
#include "document/LogLink.h"

namespace velmoria {
namespace {

// This folds only ASCII letters, so the result never depends on the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text's side is folded, so lowerPrefix must already be in lower case.
bool StartsFolded(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (Lower(text[i]) != lowerPrefix[i]) {
            return false;
        }
    }
    return true;
}

bool HostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

} // namespace

std::optional<std::string> LinkAddress(std::string_view text) {
    for (char c : text) {
        // A backslash or an "@" lets a browser read another host than the one shown.
        if (c < '!' || c > '~' || c == '\\' || c == '@') {
            return std::nullopt;
        }
    }
    std::string address;
    std::string_view rest;
    if (StartsFolded(text, "https://")) {
        address = "https://";
        rest = text.substr(8);
    } else if (StartsFolded(text, "http://")) {
        address = "http://";
        rest = text.substr(7);
    } else if (StartsFolded(text, "www.")) {
        address = "https://";
        rest = text;
    } else {
        return std::nullopt;
    }
    std::size_t i = 0;
    while (i < rest.size() && HostCharacter(rest[i])) {
        ++i;
    }
    const std::string_view host = rest.substr(0, i);
    if (host.empty() || host.front() == '.' || host.back() == '.' ||
        host.find("..") != std::string_view::npos) {
        return std::nullopt;
    }
    for (char c : host) {
        address += Lower(c);
    }
    if (i < rest.size() && rest[i] == ':') {
        const std::size_t digits = ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            ++i;
        }
        if (i == digits) {
            return std::nullopt;
        }
        address += ':';
        address += rest.substr(digits, i - digits);
    }
    if (i < rest.size() && rest[i] != '/' && rest[i] != '?' && rest[i] != '#') {
        return std::nullopt;
    }
    // Path, query and fragment keep their letter case and bytes as given.
    address += rest.substr(i);
    return address;
}

} // namespace velmoria
