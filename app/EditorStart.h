#pragma once
// What the editor does once its window exists: show it, then open the file
// named on the command line, exactly as the Open button would.

#include "app/EditorCommandLine.h"

namespace velmoria {

class TFormMain;

// Opening waits until the event loop runs, so an error box it shows has the
// window behind it.
void StartEditor(TFormMain& window, const EditorCommandLine& commandLine);

} // namespace velmoria
