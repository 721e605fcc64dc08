/*
 * Turns an icon handle into bytes that tests can compare. icon_rgba copies the icon's colour
 * bitmap out as 32-bit rows, reorders the channels and returns an RgbaImage, or nullopt when the
 * icon is null, has no colour bitmap or cannot be read in full.
 */
#pragma once
// An icon read back as RGBA rows, top row first, through its colour bitmap (GetIconInfo and GetDIBits).

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrune::win32::testing {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel: red, green, blue, alpha
};

inline std::optional<RgbaImage> icon_rgba(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) {
        return std::nullopt;
    }
    std::optional<RgbaImage> image;
    BITMAP colour{};
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof(colour), &colour) == sizeof(colour)) {
        RgbaImage read{colour.bmWidth, colour.bmHeight, {}};
        read.pixels.resize(static_cast<std::size_t>(read.width) * static_cast<std::size_t>(read.height) * 4);
        BITMAPINFO request{};
        request.bmiHeader.biSize = sizeof(request.bmiHeader);
        request.bmiHeader.biWidth = read.width;
        // A negative height asks for rows from the top down; a positive one would give the bottom
        // row first.
        request.bmiHeader.biHeight = -read.height;
        request.bmiHeader.biPlanes = 1;
        request.bmiHeader.biBitCount = 32;
        request.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        const int rows = GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(read.height),
                                   read.pixels.data(), &request, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        // GetDIBits returns the number of rows copied, so a partial read leaves image empty.
        if (rows == read.height) {
            for (std::size_t i = 0; i < read.pixels.size(); i += 4) {
                std::swap(read.pixels[i], read.pixels[i + 2]);  // BGRA to RGBA
            }
            image = std::move(read);
        }
    }
    // GetIconInfo creates both bitmaps for the caller, so they are deleted whether or not the read
    // worked.
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    if (info.hbmMask != nullptr) {
        DeleteObject(info.hbmMask);
    }
    return image;
}

}  // namespace kestrune::win32::testing
