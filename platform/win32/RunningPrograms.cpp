#include "platform/RunningPrograms.h"

#include "platform/win32/Native.h"

#include <string>

// After windows.h, whose types it uses without including it.
#include <tlhelp32.h>

namespace velmoria::platform {
using win32::ScopedHandle;
namespace {

enum class State { Running, Ended };

// Whether the process still runs, and its program file where the system
// tells it. Limited information is the least right to ask for: an
// administrator has it on every user's processes, and most protected
// processes grant it to anyone.
State Look(DWORD pid, std::wstring& buffer, std::optional<std::filesystem::path>& file) {
    const ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) {
        // A process gone since the list was made is no longer a valid id;
        // any other refusal (access denied) leaves it running, file unknown.
        return ::GetLastError() == ERROR_INVALID_PARAMETER ? State::Ended : State::Running;
    }
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process.get(), &exitCode) != 0 && exitCode != STILL_ACTIVE) {
        return State::Ended; // held open by some handle, but done
    }
    DWORD size = static_cast<DWORD>(buffer.size());
    if (::QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size) != 0) {
        file = std::filesystem::path(std::wstring_view(buffer.data(), size));
    }
    return State::Running;
}

} // namespace

std::vector<RunningProgram> RunningPrograms() {
    HANDLE list = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    win32::Check(list != INVALID_HANDLE_VALUE);
    const ScopedHandle snapshot(list);
    const DWORD self = ::GetCurrentProcessId();
    std::vector<RunningProgram> programs;
    // The longest path the system has, once for every process.
    std::wstring buffer(32768, L'\0');
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more != 0;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) {
            continue;
        }
        RunningProgram program;
        program.pid = entry.th32ProcessID;
        program.name = win32::Utf8(entry.szExeFile);
        if (Look(entry.th32ProcessID, buffer, program.file) == State::Running) {
            programs.push_back(std::move(program));
        }
    }
    return programs;
}

} // namespace velmoria::platform
