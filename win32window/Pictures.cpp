/*
 * Turns the PNG resources into GDI pictures: Decode reads one through WIC, scaled to the asked
 * size as premultiplied 32-bit rows, and BitmapOf copies those rows into a top-down DIB section.
 * DecodePicturesAhead starts a thread that decodes, for the system DPI, the set FirstShown lists.
 * LoadPicture takes a picture from that set only when id, width, height and twice all match;
 * otherwise it decodes on the calling thread with a factory made on first use. PictureStrip,
 * ButtonPicture and ProgramIcon build their pictures from LoadPicture.
 */
#include "win32window/Pictures.h"

#include "win32window/DpiCalls.h"
#include "win32window/Resources.h"

// clang-format off
#include <windows.h>
#include <wincodec.h>
// clang-format on

#include <cstdint>
#include <cstring>
#include <future>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>
#include <vector>

namespace velmoria::win32 {
namespace {

// Releases a COM pointer at the end of a scope.
template <class T> struct Com {
    T* p = nullptr;
    ~Com() {
        if (p != nullptr) {
            p->Release();
        }
    }
    // Gives COM creation calls the address of p, so that a call such as CreateStream(&stream)
    // fills the wrapped pointer.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Made once, on the first call: COM is started apartment-threaded on the calling thread. If
// creation fails this stays null, and every Decode through it returns empty.
IWICImagingFactory* Factory() {
    static IWICImagingFactory* factory = [] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IWICImagingFactory* made = nullptr;
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&made));
        return made;
    }();
    return factory;
}

// 144 is 1.5 times 96. At 120 DPI the 1x PNG is scaled up to 20 pixels; at 144 the "@2x" PNG is
// scaled down to 24.
bool UseTwice(UINT dpi) {
    return dpi >= 144;
}

// A picture as decoded: premultiplied BGRA rows, top row first; empty when
// the resource cannot be read.
using Pixels = std::vector<std::uint32_t>;

// Any failed step, a missing resource or a null factory gives an empty result rather than a
// partial picture. The scaler brings the frame to exactly width x height before conversion, so the
// pixel count below always matches.
Pixels Decode(IWICImagingFactory* factory, int id, int width, int height, bool twice) {
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id + (twice ? 1 : 0)), RT_RCDATA);
    if (factory == nullptr || found == nullptr) {
        return {};
    }
    const DWORD size = SizeofResource(self, found);
    auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(self, found)));
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICBitmapScaler> scaler;
    Com<IWICFormatConverter> converter;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(bytes, size)) ||
        FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnLoad,
                                                &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(frame.p, static_cast<UINT>(width), static_cast<UINT>(height),
                                  WICBitmapInterpolationModeFant)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(scaler.p, GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom))) {
        return {};
    }
    Pixels pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Four bytes per pixel: width 24 gives a stride of 96 bytes, and at height 28 the buffer is
    // 2688 bytes, the 672 words of pixels.
    const UINT stride = static_cast<UINT>(width) * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height),
                                     reinterpret_cast<BYTE*>(pixels.data())))) {
        return {};
    }
    return pixels;
}

// Assumes decoded holds width * height words, as Decode sizes it; an empty vector means no picture
// and gives null.
HBITMAP BitmapOf(const Pixels& decoded, int width, int height) {
    if (decoded.empty()) {
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first, as WIC gives it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap != nullptr) {
        std::memcpy(pixels, decoded.data(), decoded.size() * sizeof(decoded[0]));
    }
    return bitmap;
}

// One picture as LoadPicture is asked for it.
using PictureKey = std::tuple<int, int, int, bool>; // id, width, height, twice

// Picks the smallest icon resource at least as large as size, up to 48; Decode then scales it.
// Size 20 uses ICON_32, and 64 uses ICON_256.
int IconId(int size) {
    return size <= 16   ? VELMORIA_PNG_ICON_16
           : size <= 32 ? VELMORIA_PNG_ICON_32
           : size <= 48 ? VELMORIA_PNG_ICON_48
                        : VELMORIA_PNG_ICON_256;
}

// What a window at dpi shows when it is made: the icons, the tree's
// pictures and the buttons'.
std::vector<PictureKey> FirstShown(UINT dpi) {
    const bool twice = UseTwice(dpi);
    // These sizes must equal those PictureStrip, ButtonPicture and ProgramIcon ask for, or
    // TakeAhead finds nothing and the picture is decoded again. At 144 DPI: tree 24, buttons 36 x
    // 42, twice true.
    const int tree = MulDiv(16, static_cast<int>(dpi), 96);
    const int width = MulDiv(24, static_cast<int>(dpi), 96);
    const int height = MulDiv(28, static_cast<int>(dpi), 96);
    return {
        {IconId(16), 16, 16, false},
        {IconId(32), 32, 32, false},
        {VELMORIA_PNG_TREE_TABLE, tree, tree, twice},
        {VELMORIA_PNG_TREE_VALUED, tree, tree, twice},
        {VELMORIA_PNG_TREE_PLAIN, tree, tree, twice},
        {VELMORIA_PNG_OPEN, width, height, twice},
        {VELMORIA_PNG_SAVE, width, height, twice},
    };
}

// The pictures decoded ahead, taken once each by the UI thread.
struct Ahead {
    std::mutex lock;
    // The thread's result; moved into decoded by the first TakeAhead.
    std::future<std::map<PictureKey, Pixels>> decoding;
    std::map<PictureKey, Pixels> decoded;
};

Ahead& TheAhead() {
    static Ahead ahead;
    return ahead;
}

// The picture decoded ahead, if it was.
std::optional<Pixels> TakeAhead(const PictureKey& key) {
    Ahead& ahead = TheAhead();
    const std::lock_guard<std::mutex> held(ahead.lock);
    // The first take waits for the thread, holding the lock. After get the future is no longer
    // valid, so later takes only search the map. Each entry is erased once taken, so asking twice
    // decodes the second time. An entry that failed to decode is taken as empty, and LoadPicture
    // then returns null without decoding again.
    if (ahead.decoding.valid()) {
        ahead.decoded = ahead.decoding.get();
    }
    const auto found = ahead.decoded.find(key);
    if (found == ahead.decoded.end()) {
        return std::nullopt;
    }
    std::optional<Pixels> taken = std::move(found->second);
    ahead.decoded.erase(found);
    return taken;
}

} // namespace

void DecodePicturesAhead() {
    // The screen's DPI, which the window will most likely have; at another
    // the window decodes its own.
    const UINT dpi = SystemDpi();
    Ahead& ahead = TheAhead();
    const std::lock_guard<std::mutex> held(ahead.lock);
    try {
        // Holding the lock while the future is set means a TakeAhead on the UI thread sees either
        // no future or this one.
        ahead.decoding = std::async(std::launch::async, [dpi] {
            std::map<PictureKey, Pixels> decoded;
            // An apartment of the thread's own, so the factory is used where it was made.
            const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            IWICImagingFactory* factory = nullptr;
            // If the factory cannot be made, the map stays empty and every LoadPicture decodes on
            // its own thread.
            if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_PPV_ARGS(&factory)))) {
                for (const PictureKey& key : FirstShown(dpi)) {
                    const auto& [id, width, height, twice] = key;
                    decoded[key] = Decode(factory, id, width, height, twice);
                }
                factory->Release();
            }
            if (SUCCEEDED(com)) {
                CoUninitialize();
            }
            return decoded;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the window decodes its pictures itself.
    }
}

HBITMAP LoadPicture(int id, int width, int height, bool twice) {
    if (std::optional<Pixels> ahead = TakeAhead({id, width, height, twice})) {
        return BitmapOf(*ahead, width, height);
    }
    return BitmapOf(Decode(Factory(), id, width, height, twice), width, height);
}

// One row of three square slots: at 120 DPI size_ is 20 and the strip 60 x 20. If the bitmap or
// the DC cannot be made, the constructor stops here and Draw does nothing.
PictureStrip::PictureStrip(UINT dpi) : size_(MulDiv(16, static_cast<int>(dpi), 96)) {
    constexpr int kIds[] = {VELMORIA_PNG_TREE_TABLE, VELMORIA_PNG_TREE_VALUED,
                            VELMORIA_PNG_TREE_PLAIN};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size_ * static_cast<LONG>(std::size(kIds));
    info.bmiHeader.biHeight = -size_; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    strip_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    memory_ = CreateCompatibleDC(nullptr);
    if (strip_ == nullptr || memory_ == nullptr) {
        return;
    }
    // The DC's first bitmap is kept so the destructor can select it back. The strip must leave the
    // DC before either is deleted.
    kept_ = SelectObject(memory_, strip_);
    HDC source = CreateCompatibleDC(nullptr);
    for (std::size_t i = 0; i < std::size(kIds); ++i) {
        HBITMAP picture = LoadPicture(kIds[i], size_, size_, UseTwice(dpi));
        // A picture that cannot be read leaves its slot as it is; the other slots still fill.
        if (picture == nullptr) {
            continue;
        }
        const HGDIOBJ old = SelectObject(source, picture);
        // Both 32-bit: the copy keeps each pixel's alpha.
        BitBlt(memory_, static_cast<int>(i) * size_, 0, size_, size_, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteObject(picture);
    }
    DeleteDC(source);
}

PictureStrip::~PictureStrip() {
    if (memory_ != nullptr) {
        SelectObject(memory_, kept_);
        DeleteDC(memory_);
    }
    if (strip_ != nullptr) {
        DeleteObject(strip_);
    }
}

void PictureStrip::Draw(HDC dc, int index, int x, int y) const {
    if (memory_ == nullptr || strip_ == nullptr) {
        return;
    }
    // A constant alpha of 255 with AC_SRC_ALPHA blends by each pixel's premultiplied alpha. Index
    // 2 at size 20 reads from x 40.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, x, y, size_, size_, memory_, index * size_, 0, size_, size_, blend);
}

HIMAGELIST ButtonPicture(int id, UINT dpi) {
    const int width = MulDiv(24, static_cast<int>(dpi), 96);
    const int height = MulDiv(28, static_cast<int>(dpi), 96);
    // An initial count of 1 and a grow count of 0: the list is made to hold the one picture.
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32, 1, 0);
    HBITMAP picture = LoadPicture(id, width, height, UseTwice(dpi));
    // The image list keeps its own copy of the bitmap, so the bitmap is deleted right after.
    ImageList_Add(list, picture, nullptr);
    if (picture != nullptr) {
        DeleteObject(picture);
    }
    return list;
}

HICON ProgramIcon(int size) {
    HBITMAP colour = LoadPicture(IconId(size), size, size, false);
    if (colour == nullptr) {
        return nullptr;
    }
    // A monochrome mask the size of the icon; the colour bitmap's alpha gives the shape.
    // CreateIconIndirect copies both bitmaps, so both are deleted after.
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

} // namespace velmoria::win32
