/*
 * Tests writing to and reading from the standard streams and asking the process id and its real
 * and effective users. Steps that redirect descriptors, ignore signals or change users run in a
 * forked child, which reports by exit code: 0 for a pass, other small codes for the step that
 * failed.
 */
#include "platform/Process.h"

#include "platform/SystemError.h"
#include "tests/support/ChildProcess.h"

#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace velmoria::platform {
namespace {

// Several pipe buffers' worth, so writes come back short and go on.
std::string Lines() {
    std::string text;
    // Appends numbered lines until the text holds at least 1 MiB (1 << 20 bytes).
    for (int i = 0; text.size() < (std::size_t{1} << 20); ++i) {
        text += "line " + std::to_string(i) + '\n';
    }
    return text;
}

TEST(StandardOutput, TakesEveryByteInOrder) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string text = Lines();
    const pid_t child = testing::StartChild([&] {
        ::close(ends[0]);
        if (::dup2(ends[1], STDOUT_FILENO) < 0) {
            return 2;
        }
        // Called before writing so the bytes reach the pipe unchanged.
        UseBinaryStandardStreams();
        WriteAll(StandardStream::Output, text);
        return 0;
    });
    ::close(ends[1]);
    std::string got;
    char buffer[4096];
    // read returns 0 only once both the child and the parent have closed the write end.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    EXPECT_EQ(testing::WaitForChild(child), 0);
    EXPECT_EQ(got, text);
}

TEST(StandardOutput, AClosedPipeIsAnError) {
    const int code = testing::RunInChild([] {
        // With SIGPIPE ignored, a write to a pipe with no reader fails with EPIPE instead of
        // killing the child.
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
            return 2;
        }
        ::close(ends[0]); // the only reader
        try {
            WriteAll(StandardStream::Output, "lost");
        } catch (const SystemError& error) {
            // 0 only for EPIPE, 3 for another code, 4 below if WriteAll did not throw.
            return error.Code() == EPIPE ? 0 : 3;
        }
        return 4;
    });
    EXPECT_EQ(code, 0);
}

// A forked child is a process of its own: the id is asked, never kept.
TEST(ThisProcess, IdIsTheCallersOwn) {
    const std::int64_t parent = ThisProcessId();
    EXPECT_EQ(parent, static_cast<std::int64_t>(::getpid()));
    const int code = testing::RunInChild([&] {
        const std::int64_t own = ThisProcessId();
        return own != parent && own == static_cast<std::int64_t>(::getpid()) ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

// The real and the effective user kept apart, each way round.
TEST(ThisProcess, UsersAreTheRealAndTheEffectiveOne) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run with two users";
    }
    struct Case {
        uid_t real, effective;
    };
    // Both orders, so returning one id for both fields fails one of the cases.
    for (const Case c : {Case{testing::kNobody, 0}, Case{0, testing::kNobody}}) {
        const int code = testing::RunInChild([&] {
            // Sets the real, effective and saved ids; saved stays 0.
            if (::setresuid(c.real, c.effective, 0) != 0) {
                return 2;
            }
            const ProcessUsers users = ThisProcessUsers();
            return users.real == static_cast<std::int64_t>(c.real) &&
                           users.effective == static_cast<std::int64_t>(c.effective)
                       ? 0
                       : 1;
        });
        EXPECT_EQ(code, 0) << c.real << " " << c.effective;
    }
}

TEST(StandardInput, ReadsUntilItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The write end is closed so the child meets end of input after the 5 bytes.
    ASSERT_EQ(::write(ends[1], "piped", 5), 5);
    ::close(ends[1]);
    const int code = testing::RunInChild([&] {
        if (::dup2(ends[0], STDIN_FILENO) < 0) {
            return 2;
        }
        char buffer[16];
        std::string got;
        // Loops until ReadStandardInput returns 0 at end of input.
        while (const std::size_t n = ReadStandardInput(buffer, sizeof buffer)) {
            got.append(buffer, n);
        }
        return got == "piped" ? 0 : 3;
    });
    ::close(ends[0]);
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace velmoria::platform
