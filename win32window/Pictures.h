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
// 16 x 16 design pixels for this DPI, side by side in one premultiplied
// bitmap held in a memory DC, drawn with one blend each. (An image list's
// draw of an alpha picture costs a quarter of a millisecond under Wine, a
// few milliseconds for each screen of rows.)
class PictureStrip {
public:
    explicit PictureStrip(UINT dpi);
    ~PictureStrip();
    PictureStrip(const PictureStrip&) = delete;
    PictureStrip& operator=(const PictureStrip&) = delete;

    int Size() const { return size_; }
    void Draw(HDC dc, int index, int x, int y) const;

private:
    int size_;
    HDC memory_ = nullptr;
    HBITMAP strip_ = nullptr;
    HGDIOBJ kept_ = nullptr;
};
// One button picture (VELMORIA_PNG_OPEN or _SAVE), 24 x 28 design pixels.
HIMAGELIST ButtonPicture(int id, UINT dpi);
// The program's icon at a size in pixels.
HICON ProgramIcon(int size);

} // namespace velmoria::win32
