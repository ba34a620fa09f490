#include "cli/CommandSupport.h"
#include "cli/SaveDiff.h"

#include <exception>
#include <thread>

namespace velmoria::cli {

int RunDiff(CommandContext& ctx) {
    const std::string& pathA = ctx.args.operands[0];
    const std::string& pathB = ctx.args.operands[1];
    if (pathA == "-" && pathB == "-") {
        throw UsageError("standard input can be only one of the two saves");
    }
    // A file that cannot be compared is trouble, not a difference.
    // The two saves are read at the same time; reading is most of the work.
    SaveDocument a;
    SaveDocument b;
    // Neither is saved: their bytes are mapped, not copied.
    a.MapOnOpen();
    b.MapOnOpen();
    std::exception_ptr failedB;
    std::thread readB([&] {
        try {
            OpenOrFail(b, pathB, kExitUsage, EntryAccess::Lines);
        } catch (...) {
            failedB = std::current_exception();
        }
    });
    std::exception_ptr failedA;
    try {
        OpenOrFail(a, pathA, kExitUsage, EntryAccess::Lines);
    } catch (...) {
        failedA = std::current_exception();
    }
    readB.join();
    for (const std::exception_ptr& failed : {failedA, failedB}) {
        if (failed) {
            std::rethrow_exception(failed);
        }
    }

    return WriteSaveDiff(a, b, ctx.args.Has("--json"), ctx.out) ? kExitFailed : kExitOk;
}

} // namespace velmoria::cli
