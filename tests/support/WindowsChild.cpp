/*
 * Runs Windows programs as children of a test in two ways. RunProgram quotes each word into one
 * command line and connects the child's standard input, output and error to three pipes. It feeds
 * the input on one thread, reads error on a second and output on the calling thread, then waits
 * for the child's end and keeps its exit code. RunningChild gives the child only an input pipe and
 * shares the test's own output and error; the child runs until Stop closes that pipe and waits.
 */
#include "tests/support/WindowsChild.h"

#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmoria::testing {
namespace fs = std::filesystem;

// From a test program in <root>/tests/x, the two parent_path calls give <root>, so the result is
// <root>/cli/velmoria-save.exe.
fs::path Tool() {
    return ThisProgramsFolder().parent_path().parent_path() / "cli" / "velmoria-save.exe";
}

namespace {

// A command line word as the C library's parser reads it back.
std::wstring Quoted(const std::wstring& word) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

} // namespace

ProgramRun RunProgram(const fs::path& program, const std::vector<std::wstring>& words,
                      const std::string& input) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    HANDLE errRead = nullptr, errWrite = nullptr;
    // The pipes are inheritable, and then the three ends this process keeps are made not so. If
    // inWrite were inherited, the child would hold a writer of its own input and never see its
    // end.
    EXPECT_TRUE(::CreatePipe(&inRead, &inWrite, &inherit, 0));
    EXPECT_TRUE(::CreatePipe(&outRead, &outWrite, &inherit, 0));
    EXPECT_TRUE(::CreatePipe(&errRead, &errWrite, &inherit, 0));
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    std::wstring commandLine = Quoted(program.wstring());
    for (const std::wstring& word : words) {
        commandLine += L" " + Quoted(word);
    }
    PROCESS_INFORMATION info{};
    const bool started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                          TRUE, 0, nullptr, nullptr, &start, &info) != 0;
    EXPECT_TRUE(started) << "cannot start " << program.string() << ": " << ::GetLastError();
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    // This process's copies of the child's ends were closed just above, so once the child exits
    // the reads below fail and stop. Closing inWrite after the last byte is the child's end of
    // input. A partial write advances at by written; with no child, nothing is written.
    std::thread feeder([&] {
        DWORD written = 0;
        for (std::size_t at = 0; started && at < input.size(); at += written) {
            if (::WriteFile(inWrite, input.data() + at, static_cast<DWORD>(input.size() - at),
                            &written, nullptr) == 0) {
                break;
            }
        }
        ::CloseHandle(inWrite);
    });
    ProgramRun run;
    run.started = started;
    // Read apart, so that neither pipe fills while the other is waited on.
    std::thread errReader([&] {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(errRead, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
            run.err.append(buffer, got);
        }
    });
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        run.out.append(buffer, got);
    }
    feeder.join();
    errReader.join();
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    if (started) {
        EXPECT_EQ(::WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        ::GetExitCodeProcess(info.hProcess, &code);
        run.exitCode = code;
        ::CloseHandle(info.hProcess);
        ::CloseHandle(info.hThread);
    }
    return run;
}

RunningChild::RunningChild(const fs::path& program) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (::CreatePipe(&read, &write, &inherit, 0) == 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    // It is stored before the start so that Stop closes it even when no child started, and it is
    // made non-inheritable so that closing it gives the child its end of input.
    input_ = write;
    ::SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = read;
    start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = Quoted(program.wstring());
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         nullptr, &start, &info) == 0) {
        ADD_FAILURE() << "cannot start " << program.string() << ": " << ::GetLastError();
    } else {
        // Without a started child, process_ stays null, so Started is false and Stop only closes
        // the pipe.
        process_ = info.hProcess;
        pid = info.dwProcessId;
        ::CloseHandle(info.hThread);
    }
    ::CloseHandle(read);
}

// The pipe is closed before the wait because the waiting child ends only on its closed input; in
// the other order the whole half minute would pass. Nulling each handle lets the destructor call
// Stop again after an explicit Stop.
void RunningChild::Stop() {
    if (input_ != nullptr) {
        ::CloseHandle(input_);
        input_ = nullptr;
    }
    if (process_ != nullptr) {
        EXPECT_EQ(::WaitForSingleObject(process_, 30000), WAIT_OBJECT_0);
        ::CloseHandle(process_);
        process_ = nullptr;
    }
}

} // namespace velmoria::testing
