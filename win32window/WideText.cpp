#include "win32window/WideText.h"

#include "document/Cp1252Utf8.h"

#include <cstdint>
#include <cwchar>
#include <windows.h>

namespace velmoria::win32 {
namespace {

bool IsControl(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

} // namespace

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

std::wstring VisibleControls(std::wstring_view text) {
    std::wstring shown;
    shown.reserve(text.size());
    for (wchar_t c : text) {
        if (!IsControl(c)) {
            shown += c;
        } else if (c == L'\n') {
            shown += L"\\n";
        } else if (c == L'\r') {
            shown += L"\\r";
        } else if (c == L'\t') {
            shown += L"\\t";
        } else if (c == 0) {
            shown += L"\\0";
        } else {
            wchar_t code[12];
            std::swprintf(code, 12, c < 0x100 ? L"\\x%02X" : L"\\u%X",
                          static_cast<unsigned>(static_cast<char16_t>(c)));
            shown += code;
        }
    }
    return shown;
}

} // namespace velmoria::win32
