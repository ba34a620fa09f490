// Loses a block on purpose, in a function the leak report must name: the
// suppressions the sanitizer build's tests run under hide what system
// libraries keep, never a leak of the project's own.

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kLeakedBytes = 4242; // a size the checking script looks for

// Not inlined, so that its frame is in the report's stack; its only pointer
// to the block dies with the frame.
[[gnu::noinline]] void LeakOnPurpose() {
    char* volatile block = static_cast<char*>(std::malloc(kLeakedBytes));
    block[0] = 1;
}

} // namespace

int main() {
    LeakOnPurpose();
    std::puts("leaked a block of 4242 bytes");
    return 0;
}
