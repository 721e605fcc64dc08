#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "drag/drag_image.hpp"

namespace kestrune::drag {
namespace {

std::uint32_t big_endian(std::span<const std::uint8_t> bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

struct Chunk {
    std::string type;
    std::span<const std::uint8_t> data;
};

// Walks the chunks after the signature, checking each chunk's length and CRC; stops after IEND.
std::vector<Chunk> chunks_of(std::span<const std::uint8_t> png) {
    std::vector<Chunk> chunks;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = big_endian(png.subspan(at, 4));
        if (at + 12 + length > png.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        const auto type_and_data = png.subspan(at + 4, 4 + length);
        EXPECT_EQ(crc32(type_and_data), big_endian(png.subspan(at + 8 + length, 4)));
        chunks.push_back(
            {std::string(type_and_data.begin(), type_and_data.begin() + 4), type_and_data.subspan(4)});
        at += 12 + length;
        if (chunks.back().type == "IEND") {
            break;
        }
    }
    EXPECT_EQ(at, png.size()) << "bytes after IEND";
    return chunks;
}

TEST(DragImage, IsAPngOf64By64PixelsIn8BitRgba) {
    const auto png = drag_image_png();
    constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GT(png.size(), 8u + 25u + 12u);
    ASSERT_TRUE(std::equal(kSignature.begin(), kSignature.end(), png.begin()));

    const auto chunks = chunks_of(png);
    ASSERT_FALSE(chunks.empty());
    const auto& header = chunks.front();
    ASSERT_EQ(header.type, "IHDR");
    ASSERT_EQ(header.data.size(), 13u);
    EXPECT_EQ(big_endian(header.data.subspan(0, 4)), 64u);  // width
    EXPECT_EQ(big_endian(header.data.subspan(4, 4)), 64u);  // height
    EXPECT_EQ(header.data[8], 8);                           // bit depth
    EXPECT_EQ(header.data[9], 6);                           // colour type: RGB with alpha
    EXPECT_EQ(header.data[12], 0);                          // not interlaced

    bool has_image_data = false;
    for (const auto& chunk : chunks) {
        has_image_data = has_image_data || chunk.type == "IDAT";
    }
    EXPECT_TRUE(has_image_data);
    EXPECT_EQ(chunks.back().type, "IEND");
}

TEST(DragImage, IsTheSameBytesOnEveryCall) {
    EXPECT_EQ(drag_image_png().data(), drag_image_png().data());
    EXPECT_EQ(drag_image_png().size(), drag_image_png().size());
}

}  // namespace
}  // namespace kestrune::drag
