// Another program holding a file open, for the tests of the Windows build:
//   file_holder FILE SHARE
// opens FILE for reading with the sharing SHARE (FILE_SHARE_* as a number),
// writes "held" to FILE.held, waits for its standard input to end, then
// writes what its handle reads from the start to FILE.seen and exits.

#include "tests/support/PathFiles.h"
#include "tests/support/WindowsFiles.h"

#include <cwchar>
#include <filesystem>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::filesystem::path file(argv[1]);
    const velmoria::testing::Held held(file, GENERIC_READ, std::wcstoul(argv[2], nullptr, 10));
    if (held.handle == INVALID_HANDLE_VALUE) {
        return 1;
    }
    if (!velmoria::testing::WriteFile(std::filesystem::path(file) += L".held", "held")) {
        return 1;
    }
    char byte = 0;
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) != 0 && got > 0) {
    }
    return velmoria::testing::WriteFile(std::filesystem::path(file) += L".seen", held.Read()) ? 0
                                                                                              : 1;
}
