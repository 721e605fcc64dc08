// The folder picker under wine: the dialog opens with its title over the calling window and answers
// once: cancelled when dismissed, the folder when one is named and accepted.

#include <gtest/gtest.h>

#include <ole2.h>

#include <atomic>
#include <thread>

#include "backends/win32/folder_picker.hpp"
#include "backends/win32/wide_text.hpp"
#include "framed_test_window.hpp"

namespace kestrune::win32 {
namespace {

// The common item dialog's name field (edt1).
constexpr int kFileNameEdit = 1152;

// Written on the answerer's thread and handed to the test by value only after that thread is
// joined.
struct SeenDialog {
    HWND owner = nullptr;
    bool found = false;
};

// Waits on another thread for the dialog titled `title` and sends it `command` once it is up.
class DialogAnswerer {
  public:
    // `typed`: text to type into the name field first, if any.
    DialogAnswerer(std::wstring title, WPARAM command, std::wstring typed = {})
        : thread_([this, title = std::move(title), command, typed = std::move(typed)] {
              // Up to 200 looks 50 ms apart give the dialog about 10 seconds to appear. stop_ is
              // checked before each look, so seen() or the destructor ends the search early.
              for (int attempt = 0; attempt < 200 && !stop_; ++attempt) {
                  if (HWND dialog = FindWindowW(L"#32770", title.c_str())) {
                      seen_.owner = GetWindow(dialog, GW_OWNER);
                      seen_.found = true;
                      Sleep(200);  // let the dialog finish opening
                      // The text goes in before the command is posted, so that IDOK accepts the
                      // typed name. An empty text leaves the field alone.
                      if (!typed.empty()) {
                          SetWindowTextW(GetDlgItem(dialog, kFileNameEdit), typed.c_str());
                      }
                      // Posted rather than sent: this thread goes on at once and can time the
                      // dialog's closing below.
                      PostMessageW(dialog, WM_COMMAND, command, 0);
                      for (int wait = 0; wait < 60 && IsWindow(dialog); ++wait) {
                          Sleep(50);
                      }
                      // Still open: closed, so the test ends whatever the dialog did.
                      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                      return;
                  }
                  Sleep(50);
              }
          }) {}
    ~DialogAnswerer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Call once: it joins the thread, and a second join on the same thread would throw. The join
    // also makes reading seen_ here a read after the last write. The destructor then finds nothing
    // joinable.
    SeenDialog seen() {
        stop_ = true;
        thread_.join();
        return seen_;
    }

  private:
    std::atomic<bool> stop_ = false;
    SeenDialog seen_;
    // Declared last because the thread starts in its initialiser and uses stop_ and seen_, which
    // must exist by then.
    std::thread thread_;
};

class FolderPickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        auto frame = MainFrame::create(
            {.title = "KESTRUNE", .inner_size = {1280, 860}, .minimum_size = {900, 600}}, {});
        ASSERT_TRUE(frame.has_value()) << frame.error();
        window_ = std::make_shared<testing::FramedTestWindow>(std::move(*frame));
        // The process id in the name keeps test programs that run at the same time in separate
        // folders.
        start_ = std::filesystem::temp_directory_path() /
                 ("picker start é " + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(start_);
    }
    void TearDown() override {
        // The frame goes first, while OLE is still open on this thread; OleUninitialize comes last
        // to match SetUp.
        window_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(start_, ignored);
        OleUninitialize();
    }

    std::vector<platform::FolderPickResult> pick(const std::string& title, WPARAM command, SeenDialog& seen,
                                                 std::wstring typed = {}) {
        // A list rather than one value, so that a callback run twice shows up as two entries.
        std::vector<platform::FolderPickResult> answers;
        // The answerer starts before pick_folder is called, since the dialog keeps this thread
        // busy until it is dismissed.
        DialogAnswerer answerer(wide_text(title), command, std::move(typed));
        Win32FolderPicker picker;
        picker.pick_folder({.title = title, .parent = window_, .start_folder = start_},
                           [&](platform::FolderPickResult result) { answers.push_back(std::move(result)); });
        seen = answerer.seen();
        return answers;
    }

    std::shared_ptr<testing::FramedTestWindow> window_;
    std::filesystem::path start_;
};

TEST_F(FolderPickerTest, DismissedIsCancelledAndAnsweredOnce) {
    SeenDialog seen;
    const auto answers = pick("Choose a folder ü", IDCANCEL, seen);
    ASSERT_TRUE(seen.found) << "no dialog with the title appeared";
    EXPECT_EQ(seen.owner, window_->frame()->handle());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<platform::FolderPickCancelled>(answers[0]));
}

TEST_F(FolderPickerTest, AFolderTypedAndAcceptedIsPicked) {
    const std::filesystem::path chosen = start_ / "chosen ü€😀";
    std::filesystem::create_directory(chosen);
    SeenDialog seen;
    // The full path is typed, so the folder reached does not depend on where the dialog opened.
    const auto answers = pick("Choose a folder €", IDOK, seen, chosen.native());
    ASSERT_TRUE(seen.found) << "no dialog with the title appeared";
    ASSERT_EQ(answers.size(), 1u);
    const auto* picked = std::get_if<platform::FolderPicked>(&answers[0]);
    ASSERT_NE(picked, nullptr) << "index " << answers[0].index();
    EXPECT_EQ(picked->folder, chosen);
}

}  // namespace
}  // namespace kestrune::win32
