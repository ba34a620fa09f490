#include "win32window/Pictures.h"

#include "win32window/Resources.h"

// clang-format off
#include <windows.h>
#include <wincodec.h>
// clang-format on

#include <initializer_list>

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
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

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

bool UseTwice(UINT dpi) {
    return dpi >= 144;
}

} // namespace

HBITMAP LoadPicture(int id, int width, int height, bool twice) {
    IWICImagingFactory* factory = Factory();
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id + (twice ? 1 : 0)), RT_RCDATA);
    if (factory == nullptr || found == nullptr) {
        return nullptr;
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
    if (bitmap == nullptr) {
        return nullptr;
    }
    const UINT stride = static_cast<UINT>(width) * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height),
                                     static_cast<BYTE*>(pixels)))) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

HIMAGELIST TreePictures(UINT dpi) {
    const int size = MulDiv(16, static_cast<int>(dpi), 96);
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, 3, 0);
    for (int id : {VELMORIA_PNG_TREE_TABLE, VELMORIA_PNG_TREE_VALUED, VELMORIA_PNG_TREE_PLAIN}) {
        HBITMAP picture = LoadPicture(id, size, size, UseTwice(dpi));
        ImageList_Add(list, picture, nullptr);
        if (picture != nullptr) {
            DeleteObject(picture);
        }
    }
    return list;
}

HIMAGELIST ButtonPicture(int id, UINT dpi) {
    const int width = MulDiv(24, static_cast<int>(dpi), 96);
    const int height = MulDiv(28, static_cast<int>(dpi), 96);
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32, 1, 0);
    HBITMAP picture = LoadPicture(id, width, height, UseTwice(dpi));
    ImageList_Add(list, picture, nullptr);
    if (picture != nullptr) {
        DeleteObject(picture);
    }
    return list;
}

HICON ProgramIcon(int size) {
    const int id = size <= 16   ? VELMORIA_PNG_ICON_16
                   : size <= 32 ? VELMORIA_PNG_ICON_32
                   : size <= 48 ? VELMORIA_PNG_ICON_48
                                : VELMORIA_PNG_ICON_256;
    HBITMAP colour = LoadPicture(id, size, size, false);
    if (colour == nullptr) {
        return nullptr;
    }
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

} // namespace velmoria::win32
