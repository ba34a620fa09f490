/*
 * Takes the core's edit lock on a save; a UserError it throws is rethrown as a CommandFailure with
 * the same text.
 */
#include "cli/EditLock.h"

#include "cli/Command.h"
#include "cli/CommandSupport.h"

namespace velmoria::cli {

EditLock::EditLock(const std::string& path) {
    try {
        lock_.emplace(PathFromArg(path), ShownPath(path));
    } catch (const UserError& e) {
        throw CommandFailure(e.what());
    }
}

} // namespace velmoria::cli
