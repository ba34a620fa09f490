// TFormMain's find bar asked of the session's find request, and the entry
// it finds jumped to.

#include "session/FindRequest.h"
#include "window/FindBar.h"
#include "window/MainFrmCommon.h"

#include <string_view>

namespace velmoria {

void TFormMain::RunFind(FindDirection direction, bool again) {
    const QString text = findBar_->Text();
    FindRequest request;
    request.text = std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       static_cast<std::size_t>(text.size()));
    request.values = findBar_->MatchValues();
    request.direction = direction;
    request.again = again;
    request.boxShown = !findBar_->isHidden();
    const FindAnswer answer = AnswerFind(doc_.Tree(), FocusedNode(), request);
    if (answer.ignored) {
        return;
    }
    if (answer.openBox) {
        findBar_->Open();
    }
    findBar_->ShowResult(!answer.notFound);
    if (answer.found != kNoNode) {
        JumpTo(answer.found);
    }
}

} // namespace velmoria
