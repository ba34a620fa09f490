#pragma once
// Resource numbers of the editor's pictures, shared by editor.rc and the code.
// Each picture is a PNG of resources/ at 1x, with its "@2x" copy at +1.

#define VELMORIA_PNG_TREE_TABLE 101
#define VELMORIA_PNG_TREE_VALUED 103
#define VELMORIA_PNG_TREE_PLAIN 105
#define VELMORIA_PNG_OPEN 107
#define VELMORIA_PNG_SAVE 109
#define VELMORIA_PNG_ICON_16 111
#define VELMORIA_PNG_ICON_32 112
#define VELMORIA_PNG_ICON_48 113
#define VELMORIA_PNG_ICON_256 114
