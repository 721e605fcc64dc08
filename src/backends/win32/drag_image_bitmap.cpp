/*
 * Decodes a PNG held in memory into a 32-bit bitmap with the Windows Imaging Component. The data
 * runs from a stream through a decoder and its first frame to a format converter, which writes
 * straight into the bitmap's own memory. A failure at any step gives nullopt, and the COM
 * references are released on every path.
 */
#include "backends/win32/drag_image_bitmap.hpp"

#include <wincodec.h>

#include <limits>

#include "backends/win32/com_ptr.hpp"

namespace kestrune::win32 {

namespace {

// Far above the 64 pixel picture; keeps a forged header from asking for a huge bitmap.
constexpr UINT kMaxSide = 1024;

}  // namespace

std::optional<DragImageBitmap> decode_drag_image(std::span<const std::uint8_t> png) {
    // The stream takes its length as a DWORD, so a larger size would be cut short by the cast.
    if (png.empty() || png.size() > std::numeric_limits<DWORD>::max()) {
        return std::nullopt;
    }
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put())))) {
        return std::nullopt;
    }
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    // Each step uses the result of the one before, and the chain stops at the first failure. The
    // stream reads the caller's bytes in place. The target format has premultiplied alpha.
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) ||
        FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
        return std::nullopt;
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > kMaxSide ||
        height > kMaxSide) {
        return std::nullopt;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC writes the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    // The pixel memory belongs to the bitmap and is not freed separately.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap == nullptr) {
        return std::nullopt;
    }
    DragImageBitmap image(bitmap, SIZE{static_cast<LONG>(width), static_cast<LONG>(height)});
    // Four bytes a pixel, so rows need no padding: 64 by 64 gives a stride of 256 and 16384 bytes.
    // The side limit keeps the product within a UINT.
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(pixels)))) {
        return std::nullopt;
    }
    return image;
}

}  // namespace kestrune::win32
