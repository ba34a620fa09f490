#pragma once
// The editor's pictures on Windows: the PNGs of resources/, carried in the
// program, decoded by the Windows Imaging Component and scaled for the
// window's DPI from the 1x or the "@2x" copy, whichever is nearer.

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace velmoria::win32 {

// Starts decoding, on a thread of its own, the pictures a window at the
// screen's DPI shows when made, so making it does not wait on the imaging
// component's start; LoadPicture takes them from there. Once, early.
void DecodePicturesAhead();

// A 32-bit premultiplied bitmap of the PNG resource id, width x height
// pixels; null when it cannot be read. With twice, id + 1 is the source.
HBITMAP LoadPicture(int id, int width, int height, bool twice);

// The tree's three pictures (index = entry kind: table, valued, plain), at
// 16 x 16 design pixels for this DPI.
HIMAGELIST TreePictures(UINT dpi);
// One button picture (VELMORIA_PNG_OPEN or _SAVE), 24 x 28 design pixels.
HIMAGELIST ButtonPicture(int id, UINT dpi);
// The program's icon at a size in pixels.
HICON ProgramIcon(int size);

} // namespace velmoria::win32
