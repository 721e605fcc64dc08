// The OLE sample drag under wine, driven by synthesised input: Escape cancels, a drop on another program's
// window hands it the exact path, a drop back on our own window is "inside", and drags that are not ours
// are refused by the window. The data object and the drag image on their own.

#include <gtest/gtest.h>

#include <ole2.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "backends/win32/drag_image_bitmap.hpp"
#include "backends/win32/drag_source.hpp"
#include "backends/win32/file_data_object.hpp"
#include "backends/win32/own_drag_mark.hpp"
#include "drag/drag_image.hpp"
#include "framed_test_window.hpp"
#include "message_pump.hpp"

namespace kestrune::win32 {
namespace {

// Another program's drop target: takes files by the effects it accepts (a copy, unless told otherwise) and
// notes the paths it received.
class RecordingDropTarget final : public ComObject<IDropTarget> {
  public:
    // The accepted mask is a set of DROPEFFECT bits. DROPEFFECT_NONE is zero, so a target built
    // with it refuses whatever is offered.
    explicit RecordingDropTarget(DWORD accepted) : accepted_(accepted) {}

    // Filled only by Drop, one entry per file, so an empty list means that no file was ever taken.
    std::vector<std::wstring> dropped;

    // On entry the effect holds what the source allows, and on return what the target will take.
    // Masking gives their overlap: copy offered to a copy target stays copy, while copy offered to
    // a move-only target becomes 0, which is DROPEFFECT_NONE. OLE then does not call Drop on
    // release.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        *effect &= accepted_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect &= accepted_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    // Reads the file list out of the data object and then answers with the same masked effect as
    // DragEnter and DragOver. If the data has no CF_HDROP the list stays as it was.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
            // The index 0xFFFFFFFF asks for the number of files instead of a path.
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // Without a buffer the call returns the path length without its terminator. A path
                // of 20 characters gives a string of 20, and the next call is told 21 so that the
                // terminator fits and the last character is not cut off.
                std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
                DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
                dropped.push_back(path);
            }
            GlobalUnlock(medium.hGlobal);
            // GetData made the caller the owner of the medium. It is released only after the
            // unlock and after the paths have been copied out.
            ReleaseStgMedium(&medium);
        }
        *effect &= accepted_;
        return S_OK;
    }

  private:
    DWORD accepted_;
};

// Data dragged in from elsewhere: it carries none of our marks.
class ForeignData final : public ComObject<IDataObject> {
  public:
    // Every format is refused here and in QueryGetData, so a window asking for a file or for our
    // mark finds neither.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

// Another program's drop source: Escape cancels, releasing the left button drops.
class PlainDropSource final : public ComObject<IDropSource> {
  public:
    // Escape is looked at before the button, so a drag where both happen at once counts as
    // cancelled. While the left button is held and Escape is not pressed, S_OK keeps the loop
    // going.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape_pressed, DWORD keys) override {
        if (escape_pressed) {
            return DRAGDROP_S_CANCEL;
        }
        return (keys & MK_LBUTTON) == 0 ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

void send_mouse(DWORD flags, POINT to = {}) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if ((flags & MOUSEEVENTF_ABSOLUTE) != 0) {
        // Absolute mouse input runs from 0 to 65535 across the primary screen, whatever its
        // resolution. On a screen 1920 wide, x = 160 becomes 160 * 65535 / 1919 = 5464, and the
        // last column, 1919, becomes 65535. MulDiv keeps the product in 64 bits and rounds.
        input.mi.dx = MulDiv(to.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = MulDiv(to.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    SendInput(1, &input, sizeof(input));
}

void move_pointer(POINT to) {
    send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, to);
}

// Sends the release as well as the press, so Escape is not left held down for the next drag.
void press_escape() {
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
}

// Works in screen coordinates, as move_pointer expects. The window below, at 40, 40 with size 240
// by 200, gives (160, 140).
POINT centre_of(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// A window of another program, on top of ours, that takes file drops.
class OtherProgramWindow {
  public:
    explicit OtherProgramWindow(DWORD accepted = DROPEFFECT_COPY)
        : target(make_com<RecordingDropTarget>(accepted)) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"KestruneTestOtherProgram";
        // The class stays registered for the life of the process, so later instances fail here and
        // simply use the first registration. The result is therefore not checked.
        RegisterClassExW(&window_class);
        // The window belongs to this same process and thread. It stands for another program
        // because it has no parent or owner, and being topmost keeps it above our frame when the
        // pointer arrives.
        window_ = CreateWindowExW(WS_EX_TOPMOST, L"KestruneTestOtherProgram", L"other", WS_POPUP | WS_VISIBLE,
                                  40, 40, 240, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        RegisterDragDrop(window_, target.get());
    }
    ~OtherProgramWindow() {
        // Revoking needs a live window and drops the reference OLE holds on the target, so it
        // comes before DestroyWindow.
        RevokeDragDrop(window_);
        DestroyWindow(window_);
    }
    HWND handle() const { return window_; }

    // Shared with OLE, which holds its own reference while the window is registered. Tests read
    // the received paths through it.
    ComPtr<RecordingDropTarget> target;

  private:
    HWND window_ = nullptr;
};

// Runs real OLE drags on the test's thread while a second thread plays the mouse and keys. drop_at
// builds on drag, which builds on play_during. Input is global to the desktop, so each test has to
// leave the button released.
class DragSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Drag and drop needs OLE initialised on the very thread that registers targets and runs
        // the loop. TearDown undoes it on the same thread.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        auto frame = MainFrame::create(
            {.title = "KESTRUNE", .inner_size = {1280, 860}, .minimum_size = {900, 600}}, {});
        ASSERT_TRUE(frame.has_value()) << frame.error();
        window_ = std::make_unique<testing::FramedTestWindow>(std::move(*frame));
        window_->show();
        // Synthesised keys go to the foreground window, so Escape would miss the drag if another
        // window were in front.
        SetForegroundWindow(window_->frame()->handle());
        // The process id keeps test processes running side by side apart. The space and the
        // characters outside ASCII, one of them a surrogate pair in UTF-16, make any lossy path
        // conversion show up in the comparisons.
        folder_ =
            std::filesystem::temp_directory_path() / ("drag ü€😀 " + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder_);
        file_ = folder_ / "sample ü€😀.wav";
        // The temporary stream closes at the end of the statement, so the file is complete and not
        // held open when a drag begins.
        std::ofstream(file_) << "RIFF";
        // The condition never holds, so this simply handles messages until the limit runs out and
        // lets the new window settle.
        testing::pump_messages_until([] { return false; }, 200);
    }
    void TearDown() override {
        // The Escape test presses the button and never releases it. Without this the next test
        // would start with the button held.
        send_mouse(MOUSEEVENTF_LEFTUP);
        // The frame goes before OleUninitialize, since its drop target depends on OLE. The order
        // of these steps matters.
        window_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        OleUninitialize();
    }

    // Presses the button at `from` and runs `drag_loop` while `input` plays on another thread once the loop
    // holds the pointer. Should the input go astray, Escape ends the loop rather than leaving the test
    // waiting.
    static void play_during(POINT from, const std::function<void()>& input,
                            const std::function<void()>& drag_loop) {
        move_pointer(from);
        send_mouse(MOUSEEVENTF_LEFTDOWN);
        // Lets this thread process the press before the drag starts, since a drag is refused when
        // the button is not held.
        testing::pump_messages_until([] { return false; }, 200);
        // Taken here because inside the player the same call would name the player's own thread,
        // which never captures the pointer.
        const DWORD drag_thread = GetCurrentThreadId();
        std::atomic<bool> finished = false;
        // The player borrows locals by reference, so it has to be joined before this function
        // returns. It must be a separate thread because drag_loop blocks this one until the drag
        // is over.
        std::thread player([&] {
            wait_for_drag_loop(drag_thread);
            input();
            // Allows 100 waits of 100 ms, about ten seconds after the last input, before giving up
            // on the loop.
            for (int wait = 0; wait < 100 && !finished; ++wait) {
                Sleep(100);
            }
            if (!finished) {
                press_escape();
            }
        });
        drag_loop();
        // Set before the join. Otherwise the player would sit out its full wait and then send an
        // Escape that nobody expects.
        finished = true;
        player.join();
    }

    // The sample drag from `from` with `input`; the answers the drag source gave.
    std::vector<platform::DragResult> drag(POINT from, const std::function<void()>& input) {
        // Tests read this list as soon as the drag returns, so an answer counts only if it was
        // given by then. Keeping all of them lets a test notice a missing or repeated answer.
        std::vector<platform::DragResult> answers;
        play_during(from, input, [&] {
            OleDragSource source;
            source.start_file_drag(*window_, file_, drag::drag_image_png(), [&](platform::DragResult result) {
                answers.push_back(std::move(result));
            });
        });
        return answers;
    }

    // Moves the pointer from `start` to `end` in a few steps and releases the button there.
    static std::function<void()> glide(POINT start, POINT end) {
        // Copies both points, because the returned function runs after the parameters are gone.
        return [start, end] {
            // Multiplying before dividing makes the last step land exactly on the end. For an
            // offset of 150, 100 the steps are 37, 25 then 75, 50 then 112, 75 and finally 150,
            // 100.
            for (int step = 1; step <= 4; ++step) {
                move_pointer(
                    {start.x + (end.x - start.x) * step / 4, start.y + (end.y - start.y) * step / 4});
                // Gives the loop on the other thread time to see each position rather than one
                // jump.
                Sleep(60);
            }
            send_mouse(MOUSEEVENTF_LEFTUP);
        };
    }

    // Drags from the middle of our window to `end` and drops there; the one finished drag.
    std::optional<platform::DragFinished> drop_at(POINT end) {
        const POINT start = centre_of(window_->frame()->handle());
        const auto answers = drag(start, glide(start, end));
        // A drag has to be answered exactly once, and with a finish rather than a failure text.
        // ADD_FAILURE is used because the fatal assertions cannot return a value from a function
        // like this one.
        if (answers.size() != 1 || !std::holds_alternative<platform::DragFinished>(answers[0])) {
            ADD_FAILURE() << answers.size() << " answers, the first a failure text or none";
            return std::nullopt;
        }
        return std::get<platform::DragFinished>(answers[0]);
    }

    // The drag loop captures the pointer for its own window while it runs.
    static void wait_for_drag_loop(DWORD drag_thread) {
        // Polls for up to 200 times 50 ms, about ten seconds. On running out it records a failure
        // and returns, so the input still plays and the Escape fallback in play_during still
        // follows.
        for (int attempt = 0; attempt < 200; ++attempt) {
            GUITHREADINFO info{};
            info.cbSize = sizeof(info);
            // Capture is kept per thread, so GetCapture on the player would not show it. This call
            // reads the state of the drag's thread instead.
            if (GetGUIThreadInfo(drag_thread, &info) && info.hwndCapture != nullptr) {
                Sleep(100);  // the loop's first look at the keys and buttons
                return;
            }
            Sleep(50);
        }
        ADD_FAILURE() << "the drag loop never captured the pointer";
    }

    std::unique_ptr<testing::FramedTestWindow> window_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

TEST_F(DragSourceTest, EscapeCancelsTheDrag) {
    // The pointer never moves and the button stays down, so Escape alone ends this drag.
    const auto answers = drag(centre_of(window_->frame()->handle()), [] { press_escape(); });
    ASSERT_EQ(answers.size(), 1u);
    const auto* finished = std::get_if<platform::DragFinished>(&answers[0]);
    // The text is fetched only when the assertion fails, which is when the answer holds no
    // DragFinished.
    ASSERT_NE(finished, nullptr) << std::get<std::string>(answers[0]);
    EXPECT_FALSE(finished->dropped);
    EXPECT_FALSE(finished->into_own_window);
    EXPECT_TRUE(std::filesystem::exists(file_));
}

TEST_F(DragSourceTest, ADropOnAnotherProgramsWindowHandsItTheExactPath) {
    OtherProgramWindow other;
    const POINT target = centre_of(other.handle());
    const auto finished = drop_at(target);
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(finished->dropped);
    EXPECT_FALSE(finished->into_own_window);
    // The reported cursor is the release point in screen pixels, so it has to survive the scaling
    // to 65535 and back.
    EXPECT_EQ(finished->cursor, (platform::Point{target.x, target.y}));
    EXPECT_EQ(other.target->dropped, std::vector<std::wstring>{file_.native()});
}

TEST_F(DragSourceTest, ATargetThatWouldOnlyMoveTheFileGetsNothingAndTheDragIsNotDropped) {
    // The target masks with move alone. The test expects nothing to overlap with what our source
    // offers, so Drop is never reached and the file stays in place.
    OtherProgramWindow mover(DROPEFFECT_MOVE);
    const auto finished = drop_at(centre_of(mover.handle()));
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(finished->dropped);
    EXPECT_FALSE(finished->into_own_window);
    EXPECT_TRUE(mover.target->dropped.empty());
    EXPECT_TRUE(std::filesystem::exists(file_));
}

TEST_F(DragSourceTest, ADropBackOnOurOwnWindowIsInside) {
    const POINT start = centre_of(window_->frame()->handle());
    // The frame is asked to be 1280 by 860 inside, so a shift of 150, 100 from its middle stays
    // well within it.
    const auto finished = drop_at({start.x + 150, start.y + 100});
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(finished->dropped);
    EXPECT_TRUE(finished->into_own_window);
}

// A window of the engine's inside our frame, as the web view hosts one over the page: OLE hands the drop to
// its own drop target, not to the frame's.
class HostedChildWindow {
  public:
    explicit HostedChildWindow(HWND frame, DWORD accepted = DROPEFFECT_COPY)
        : target(make_com<RecordingDropTarget>(accepted)) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"KestruneTestHostedChild";
        RegisterClassExW(&window_class);
        RECT client{};
        // The client rectangle starts at 0, 0, so right and bottom serve as width and height and
        // the child covers the whole client area.
        GetClientRect(frame, &client);
        window_ =
            CreateWindowExW(0, L"KestruneTestHostedChild", L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                            client.bottom, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
        // OLE looks for a target from the window under the pointer upwards through its parents, so
        // this one is found before the frame's.
        RegisterDragDrop(window_, target.get());
    }
    ~HostedChildWindow() {
        // A test's local instance goes before TearDown destroys the frame. The other way round,
        // the child would already be gone with its parent here.
        RevokeDragDrop(window_);
        DestroyWindow(window_);
    }
    HWND handle() const { return window_; }

    ComPtr<RecordingDropTarget> target;

  private:
    HWND window_ = nullptr;
};

TEST_F(DragSourceTest, ADropOnTheWebViewsOwnWindowInOurFrameIsInside) {
    HostedChildWindow page(window_->frame()->handle());
    const POINT start = centre_of(window_->frame()->handle());
    const auto finished = drop_at({start.x + 150, start.y + 100});
    ASSERT_TRUE(finished.has_value());
    // Checked first because the frame's own target would also lead to an inside drop. Only the
    // recorded path proves that the child took the file.
    ASSERT_EQ(page.target->dropped, std::vector<std::wstring>{file_.native()}) << "the page's window took it";
    EXPECT_TRUE(finished->dropped);
    EXPECT_TRUE(finished->into_own_window);
}

// With external drops off, as the application makes it, the web view's window refuses the file: the drop
// on the page is still inside. Another program's window that refuses it, on top of ours, is not.
TEST_F(DragSourceTest, ADropOnTheWebViewsWindowThatRefusesTheFileIsInsideAndOnARefusingOtherWindowIsNot) {
    HostedChildWindow page(window_->frame()->handle(), DROPEFFECT_NONE);
    const POINT start = centre_of(window_->frame()->handle());
    const auto inside = drop_at({start.x + 150, start.y + 100});
    ASSERT_TRUE(inside.has_value());
    EXPECT_TRUE(page.target->dropped.empty()) << "the page's window took nothing";
    // No target accepted anything, yet the drag counts as dropped, because the release was over a
    // window inside our frame.
    EXPECT_TRUE(inside->dropped);
    EXPECT_TRUE(inside->into_own_window);

    // Created only after the first drag, since a topmost window could otherwise lie in its way.
    OtherProgramWindow refusing(DROPEFFECT_NONE);
    const auto outside = drop_at(centre_of(refusing.handle()));
    ASSERT_TRUE(outside.has_value());
    EXPECT_FALSE(outside->dropped);
    EXPECT_FALSE(outside->into_own_window);
}

TEST_F(DragSourceTest, ADragThatCannotStartIsAnsweredWithItsReason) {
    send_mouse(MOUSEEVENTF_LEFTUP);
    testing::pump_messages_until([] { return false; }, 100);
    std::vector<platform::DragResult> answers;
    OleDragSource source;
    source.start_file_drag(*window_, file_, drag::drag_image_png(),
                           [&](platform::DragResult result) { answers.push_back(std::move(result)); });
    ASSERT_EQ(answers.size(), 1u);
    // A failure is the text alternative of the result, here the reason that the button was not
    // held.
    EXPECT_EQ(answers[0], platform::DragResult(std::string(kButtonNotHeld)));

    // The button is still up for the second attempt, yet the answer is the missing window. The
    // window is therefore checked before the button.
    window_->frame()->close();
    source.start_file_drag(*window_, file_, drag::drag_image_png(),
                           [&](platform::DragResult result) { answers.push_back(std::move(result)); });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], platform::DragResult(std::string(kNoNativeWindow)));
}

TEST_F(DragSourceTest, ADragFromElsewhereDroppedOnOurWindowIsRefused) {
    const POINT start = centre_of(window_->frame()->handle());
    // Both values start as something the checks below reject, so they pass only if DoDragDrop
    // really ran and wrote its outcome.
    HRESULT ended = E_FAIL;
    DWORD effect = DROPEFFECT_COPY;
    play_during(start, glide(start, {start.x + 150, start.y + 100}), [&] {
        ComPtr<ForeignData> foreign = make_com<ForeignData>();
        ComPtr<PlainDropSource> source = make_com<PlainDropSource>();
        // Offers all three effects, so an outcome of none comes from the window's refusal and not
        // from a lack of choice.
        ended = DoDragDrop(foreign.get(), source.get(), DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                           &effect);
    });
    // Wine ends such a drag with DRAGDROP_S_DROP and no effect; either way nothing was taken.
    EXPECT_TRUE(ended == DRAGDROP_S_CANCEL || ended == DRAGDROP_S_DROP) << std::hex << ended;
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
}

TEST_F(DragSourceTest, OurWindowTakesOnlyItsOwnDragAndOnlyAsACopy) {
    // Calls the target directly, without a drag loop or any input, so each offered effect can be
    // tested by itself.
    OwnDropTarget& target = window_->frame()->drop_target();
    ComPtr<ForeignData> foreign = make_com<ForeignData>();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    ASSERT_EQ(target.DragEnter(foreign.get(), MK_LBUTTON, {}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    target.Drop(foreign.get(), 0, {}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));

    // The serial 7 marks the data as our own drag, and take_drop_of later asks for it by that
    // number.
    ComPtr<FileDataObject> ours = make_com<FileDataObject>(file_, 7);
    effect = DROPEFFECT_MOVE;  // a target that would only move the file gets nothing
    target.DragEnter(ours.get(), MK_LBUTTON, {}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target.DragEnter(ours.get(), MK_LBUTTON, {}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target.Drop(ours.get(), 0, {}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_FALSE(target.take_drop_of(8)) << "another drag's drop";
    effect = DROPEFFECT_COPY;
    // Drops again, so the next check does not depend on whether asking for serial 8 used up the
    // first drop.
    target.Drop(ours.get(), 0, {}, &effect);
    EXPECT_TRUE(target.take_drop_of(7));
    EXPECT_FALSE(target.take_drop_of(7)) << "taken once";
}

TEST(FileDataObject, OffersTheFileItsMarkAndWhatOthersStoreOnIt) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    const std::filesystem::path file = L"C:\\Dragged Samples\\sample \u00fc\u20ac\U0001F600.wav";
    {
        // The inner scope releases the COM objects before OleUninitialize runs. The path is only
        // text here; the test creates no such file.
        ComPtr<FileDataObject> data = make_com<FileDataObject>(file, 42);
        ASSERT_TRUE(data);
        FORMATETC drop_format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        ASSERT_EQ(data->GetData(&drop_format, &medium), S_OK);
        auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
        ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 1u);
        wchar_t path[MAX_PATH] = {};
        DragQueryFileW(drop, 0, path, MAX_PATH);
        EXPECT_EQ(std::wstring(path), file.native());
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);

        EXPECT_EQ(own_drag_serial(data.get()), std::optional<std::uint64_t>(42));
        // A known format on the wrong medium must give DV_E_TYMED, while a format not held at all
        // gives DV_E_FORMATETC, as checked just below.
        FORMATETC stream_format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
        EXPECT_EQ(data->QueryGetData(&stream_format), DV_E_TYMED);

        const auto image_format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"KestruneTestImageBits"));
        FORMATETC stored_format{image_format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        EXPECT_EQ(data->QueryGetData(&stored_format), DV_E_FORMATETC);
        STGMEDIUM stored{};
        stored.tymed = TYMED_HGLOBAL;
        stored.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 3);
        std::memcpy(GlobalLock(stored.hGlobal), "abc", 3);
        GlobalUnlock(stored.hGlobal);
        // TRUE passes ownership of the memory to the data object, so the test does not free it.
        // The copy read back next is the caller's and is released.
        ASSERT_EQ(data->SetData(&stored_format, &stored, TRUE), S_OK);
        STGMEDIUM read{};
        ASSERT_EQ(data->GetData(&stored_format, &read), S_OK);
        ASSERT_EQ(GlobalSize(read.hGlobal), 3u);
        EXPECT_EQ(std::memcmp(GlobalLock(read.hGlobal), "abc", 3), 0);
        GlobalUnlock(read.hGlobal);
        ReleaseStgMedium(&read);
        EXPECT_EQ(data->SetData(&drop_format, &stored, FALSE), E_NOTIMPL) << "the file is not replaced";

        ComPtr<IEnumFORMATETC> formats;
        ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.put()), S_OK);
        std::vector<CLIPFORMAT> listed;
        FORMATETC next{};
        // Next gives S_FALSE once the list is used up. Asking for one item at a time allows the
        // null count pointer.
        while (formats->Next(1, &next, nullptr) == S_OK) {
            listed.push_back(next.cfFormat);
        }
        EXPECT_EQ(listed, (std::vector<CLIPFORMAT>{CF_HDROP, own_drag_format(), image_format}));
        // The enumerator might hold a reference to the data object, which would upset the count
        // checked next.
        formats.reset();

        data->AddRef();
        // Release returns the references left after it. The pair cancels out, leaving 1 for the
        // pointer in this test.
        EXPECT_EQ(data->Release(), 1u) << "nothing else holds the object";
    }
    OleUninitialize();
}

TEST(DragImage, TheEmbeddedPictureDecodesToA64PixelBitmapAndGarbageToNothing) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        auto image = decode_drag_image(drag::drag_image_png());
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size().cx, 64);
        EXPECT_EQ(image->size().cy, 64);
        DIBSECTION section{};
        // GetObjectW fills a whole DIBSECTION only for a DIB section; a plain bitmap returns a
        // smaller size. The fatal check therefore guards the reads through bmBits below.
        ASSERT_EQ(GetObjectW(image->get(), sizeof(section), &section), static_cast<int>(sizeof(section)));
        EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
        // Some pixel of the icon is opaque and some of the corner is see-through.
        const auto* pixels = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
        bool opaque = false;
        // Pixels take four bytes with alpha last, so pixel i has its alpha at i * 4 + 3. Rows of
        // 64 pixels are 256 bytes with no padding, so one index can run over all 4096.
        for (int i = 0; i < 64 * 64; ++i) {
            opaque = opaque || pixels[i * 4 + 3] == 0xff;
        }
        EXPECT_TRUE(opaque);
        EXPECT_EQ(pixels[3], 0) << "the top-left corner";

        // Starts like a PNG but breaks off at once, so decoding has to fail on the content and not
        // merely on empty input, which the last check covers.
        const std::uint8_t garbage[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
        EXPECT_FALSE(decode_drag_image(garbage).has_value());
        EXPECT_FALSE(decode_drag_image({}).has_value());
    }
    CoUninitialize();
}

}  // namespace
}  // namespace kestrune::win32
