#include "win32window/WideText.h"

#include "document/Cp1252Utf8.h"

#include <cstdint>
#include <windows.h>

namespace velmoria::win32 {

// The system's own conversions: without MB_ERR_INVALID_CHARS what is no
// well-formed UTF-8 becomes U+FFFD, and a lone surrogate does so on the way
// back.
std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    std::wstring out(static_cast<std::size_t>(size), L'\0'); // never more units than bytes
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), size);
    out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    std::string out(text.size() * 3, '\0'); // at most three bytes a unit
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(),
                                           static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::wstring FromCp1252(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        out += static_cast<wchar_t>(Cp1252CodePoint(static_cast<unsigned char>(b)));
    }
    return out;
}

std::optional<std::string> ToCp1252(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const std::optional<unsigned char> b = Cp1252ByteOf(static_cast<char16_t>(c));
        if (!b) {
            return std::nullopt;
        }
        out += static_cast<char>(*b);
    }
    return out;
}

} // namespace velmoria::win32
