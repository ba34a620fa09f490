#include "window/EntryTreeView.h"

#include <algorithm>

namespace velmoria {

void EntryTreeView::SetCoveredBottom(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == covered_) {
        return;
    }
    covered_ = pixels;
    // The frame and a horizontal scroll bar lie under the cover as well, so
    // this keeps a few pixels more free than it must; a scroll position
    // then still shows whole rows above the cover.
    setViewportMargins(0, 0, 0, pixels);
}

} // namespace velmoria
