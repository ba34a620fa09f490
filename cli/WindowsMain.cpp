// The Windows entry: the wide arguments as the bytes the tool takes, and the
// standard streams made byte streams before anything is read or written.

#include "cli/ToolMain.h"
#include "cli/WideText.h"
#include "platform/Process.h"

#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    // The tool's texts are UTF-8; a console shows them as such only when
    // told. A pipe or file gets the bytes either way. The code page belongs
    // to the console, not to this process, so the shell's is put back.
    const UINT consolePage = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    // Saves break lines with CR LF and may hold 0x1A: in text mode the C
    // library would drop the CRs read, stop at the 0x1A and add a CR before
    // every LF written.
    velmoria::platform::UseBinaryStandardStreams();
    // The operands are paths, made back from these bytes without loss
    // (cli/WideText.h); wchar_t is UTF-16 on Windows.
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view wide(argv[i]);
        words.push_back(velmoria::cli::Wtf8FromUtf16(
            std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size())));
    }
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    const int status = velmoria::cli::RunVelmoriaSave(argc, pointers.data());
    if (consolePage != 0) {
        ::SetConsoleOutputCP(consolePage);
    }
    return status;
}
