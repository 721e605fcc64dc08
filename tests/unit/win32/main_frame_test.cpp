// The main window: created at its inner size for its DPI and centred on the work area, held at its minimum
// size, told of resizes and closes, with an icon also where the program carries none.

#include <gtest/gtest.h>

#include <ole2.h>

#include "backends/win32/main_frame.hpp"
#include "message_pump.hpp"

namespace kestrune::win32 {
namespace {

// Each frame is a local of its test body, so it is gone before TearDown closes the OLE that SetUp
// opened for its drop target.
class MainFrameTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }

    static MainFrameSettings settings() {
        return MainFrameSettings{
            .title = "KESTRUNE ü", .inner_size = {1280, 860}, .minimum_size = {900, 600}};
    }
};

// MulDiv multiplies before it divides and rounds to nearest: at 144 DPI, 1280 by 860 becomes 1280
// * 144 / 96 = 1920 by 1290, and at 96 DPI it stays as it is.
platform::Size scaled(platform::Size logical, UINT dpi) {
    return {MulDiv(logical.width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            MulDiv(logical.height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
}

TEST_F(MainFrameTest, OpensAtItsInnerSizeForItsDpiCentredOnTheWorkArea) {
    auto frame = MainFrame::create(settings(), {});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    MainFrame& window = **frame;
    const UINT dpi = GetDpiForWindow(window.handle());
    ASSERT_GT(dpi, 0u);
    EXPECT_EQ(window.client_size(), scaled({1280, 860}, dpi));

    wchar_t title[64] = {};
    GetWindowTextW(window.handle(), title, 64);
    EXPECT_STREQ(title, L"KESTRUNE \u00fc");

    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window.handle(), MONITOR_DEFAULTTOPRIMARY), &monitor));
    const auto position = window.outer_position();
    const auto size = window.outer_size();
    ASSERT_TRUE(position && size);
    const RECT& work = monitor.rcWork;
    // Negative when the window is wider than the work area; the max below then expects it at the
    // left edge. A 1300 pixel window on a 1920 pixel area leaves 620, so x is 310 from the left.
    const LONG free_width = work.right - work.left - size->width;
    const LONG free_height = work.bottom - work.top - size->height;
    EXPECT_EQ(position->x, work.left + std::max<LONG>(0, free_width / 2));
    EXPECT_EQ(position->y, work.top + std::max<LONG>(0, free_height / 2));
}

TEST_F(MainFrameTest, IsHeldAtItsMinimumInnerSizeAndReportsResizes) {
    std::vector<platform::Size> resizes;
    auto frame =
        MainFrame::create(settings(), {.resized = [&](platform::Size client) { resizes.push_back(client); }});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    MainFrame& window = **frame;
    const UINT dpi = GetDpiForWindow(window.handle());

    // 200 by 100 is the outer size asked for and lies below the minimum. SetWindowPos sends its
    // messages before it returns, so the result can be read without a message loop.
    SetWindowPos(window.handle(), nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(window.client_size(), scaled({900, 600}, dpi));
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(resizes.back(), scaled({900, 600}, dpi));

    // 1000 by 700 includes the borders, so the client size is compared with the last report rather
    // than with fixed numbers. At 96 DPI the minimum is 900 wide, which the remaining client width
    // still exceeds.
    SetWindowPos(window.handle(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER | SWP_NOMOVE);
    const auto client = window.client_size();
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(resizes.back(), *client);
    EXPECT_GT(client->width, scaled({900, 600}, dpi).width);
}

TEST_F(MainFrameTest, OnADpiChangeItTakesTheSuggestedRectangle) {
    auto frame = MainFrame::create(settings(), {});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    // The rectangle the system proposes when the window moves to another monitor (it fits this screen).
    RECT suggested{100, 80, 100 + 1000, 80 + 700};
    // The low and high words carry the horizontal and vertical DPI, here 150% of 96. The message
    // is sent, not posted, so suggested is still alive while the frame reads it.
    SendMessageW((*frame)->handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ((*frame)->outer_position(), (platform::Point{100, 80}));
    EXPECT_EQ((*frame)->outer_size(), (platform::Size{1000, 700}));
}

TEST_F(MainFrameTest, CloseIsTheOwnersDecisionAndTheEndIsReported) {
    int close_asked = 0;
    int destroyed = 0;
    auto frame = MainFrame::create(
        settings(), {.close_asked = [&] { ++close_asked; }, .destroyed = [&] { ++destroyed; }});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    MainFrame& window = **frame;
    ASSERT_TRUE(window.show().has_value());
    EXPECT_TRUE(IsWindowVisible(window.handle()));

    // The handler only counts, so WM_CLOSE must leave the window standing until close() is called.
    SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(close_asked, 1);
    EXPECT_TRUE(IsWindow(window.handle())) << "the owner has not closed it yet";
    window.close();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(window.handle(), nullptr);
    // After the end the frame object still exists, and its calls must return an error instead of
    // acting on a null handle.
    EXPECT_FALSE(window.show().has_value());
    EXPECT_FALSE(window.outer_size().has_value());
}

TEST_F(MainFrameTest, WithoutACloseHandlerTheWindowClosesAndIsRestoredFromMinimised) {
    int destroyed = 0;
    auto frame = MainFrame::create(settings(), {.destroyed = [&] { ++destroyed; }});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    MainFrame& window = **frame;
    ASSERT_TRUE(window.show().has_value());
    ShowWindow(window.handle(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window.handle()));
    ASSERT_TRUE(window.unminimize().has_value());
    EXPECT_FALSE(IsIconic(window.handle()));

    // No close_asked handler was given, so here the same message ends the window itself.
    SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(window.handle(), nullptr);
}

TEST_F(MainFrameTest, AProgramWithoutTheIconResourceGetsTheSystemIcon) {
    auto frame = MainFrame::create(settings(), {});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    EXPECT_NE(GetClassLongPtrW((*frame)->handle(), GCLP_HICON), 0);
    EXPECT_NE(GetClassLongPtrW((*frame)->handle(), GCLP_HICONSM), 0);
}

TEST_F(MainFrameTest, ItsDropTargetIsRegistered) {
    auto frame = MainFrame::create(settings(), {});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    // A second registration is refused only where one exists.
    EXPECT_EQ(RegisterDragDrop((*frame)->handle(), &(*frame)->drop_target()), DRAGDROP_E_ALREADYREGISTERED);
}

}  // namespace
}  // namespace kestrune::win32
