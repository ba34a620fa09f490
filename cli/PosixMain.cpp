// The arguments of a POSIX program are already the bytes the tool takes.

#include "cli/ToolMain.h"

int main(int argc, char** argv) {
    return velmoria::cli::RunVelmoriaSave(argc, argv);
}
