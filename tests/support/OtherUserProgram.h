#pragma once
// A program a test runs as another user must lie where that user can reach
// it. The checkout may be in a folder only its owner enters (root's home is
// 0700 on Debian), so such a test runs a copy from a folder of its own under
// the temporary folder, open to all to read and enter. The copy takes with
// it what the program reads from outside at its start: the settings file
// the tool reads beside itself, and the leak checker's suppressions file
// named in LSAN_OPTIONS (a sanitized program that cannot read it ends at
// once).

#include <string>
#include <sys/types.h>

namespace velmoria::testing {

struct OtherUserProgram {
    std::string program;     // the copy to run; empty when there is none
    std::string lsanOptions; // LSAN_OPTIONS for it, when the test's own name a suppressions file
    std::string why;         // why there is no copy
};

// The copy of program that uid can run, made the first time it is asked
// for in this process and removed when the process that made it ends. Ask
// before dropping privileges: a forked child asking first would make a copy
// that nobody removes.
const OtherUserProgram& ProgramForUser(uid_t uid, const std::string& program);

// In the child about to run the copy: its LSAN_OPTIONS, when it has any.
void UseOtherUserEnvironment(const OtherUserProgram& copy);

} // namespace velmoria::testing
