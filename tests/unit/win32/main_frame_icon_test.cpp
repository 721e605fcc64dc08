// A program that carries the application's icon group 32512 (as the executable does): the main window's
// class icons are that icon at the system's large and small icon sizes, read back as RGBA.

#include <gtest/gtest.h>

#include <ole2.h>

#include "backends/win32/main_frame.hpp"
#include "icon_pixels.hpp"

namespace kestrune::win32 {
namespace {

struct Coverage {
    bool opaque = false;
    bool transparent = false;
};

Coverage coverage_of(const testing::RgbaImage& image) {
    Coverage seen;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        seen.opaque = seen.opaque || image.pixels[i] == 0xff;
        seen.transparent = seen.transparent || image.pixels[i] == 0;
    }
    return seen;
}

TEST(MainFrameIcon, TheClassIconsAreTheApplicationIconAtTheSystemSizes) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    {
        auto frame = MainFrame::create(
            {.title = "KESTRUNE", .inner_size = {1280, 860}, .minimum_size = {900, 600}}, {});
        ASSERT_TRUE(frame.has_value()) << frame.error();
        const auto large = reinterpret_cast<HICON>(GetClassLongPtrW((*frame)->handle(), GCLP_HICON));
        const auto small = reinterpret_cast<HICON>(GetClassLongPtrW((*frame)->handle(), GCLP_HICONSM));
        const auto system_default =
            static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                          GetSystemMetrics(SM_CYICON), LR_SHARED));

        const auto large_pixels = testing::icon_rgba(large);
        const auto small_pixels = testing::icon_rgba(small);
        const auto default_pixels = testing::icon_rgba(system_default);
        ASSERT_TRUE(large_pixels && small_pixels && default_pixels);
        EXPECT_EQ(large_pixels->width, GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(large_pixels->height, GetSystemMetrics(SM_CYICON));
        EXPECT_EQ(small_pixels->width, GetSystemMetrics(SM_CXSMICON));
        EXPECT_EQ(small_pixels->height, GetSystemMetrics(SM_CYSMICON));
        // A 32-bit picture with a real alpha channel: round, so its corners are see-through.
        EXPECT_TRUE(coverage_of(*large_pixels).opaque);
        EXPECT_TRUE(coverage_of(*large_pixels).transparent);
        EXPECT_TRUE(coverage_of(*small_pixels).opaque);
        EXPECT_NE(large_pixels->pixels, default_pixels->pixels) << "the system's icon, not ours";
    }
    OleUninitialize();
}

}  // namespace
}  // namespace kestrune::win32
