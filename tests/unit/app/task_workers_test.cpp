// The task workers' rule: a command that waits for the user (the folder picker, the drag) never holds a task
// worker while it waits. With two workers, as the GTK shell has, pickers and a drag that never answer leave
// the main-thread commands and every other task command answered.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/startup.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/reply_log.hpp"

namespace kestrune::app {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kKestrunePage = "https://farrowdeck.com/kestrune";
const std::string kSampleId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

const Identity kIdentity{
    .product_name = "KESTRUNE",
    .description = "KESTRUNE by Farrowdeck",
    .package_name = "kestrune",
    .version = "0.1.0",
    .application_id = "com.farrowdeck.kestrune",
    .service_host = "farrowdeck.com",
    .service_port = 443,
    .dev_tls_cert = "",
    .deep_link_scheme = "kestrune",
    .local_content_scheme = "kestrune-app",
};

// A drag that the user never ends: its answer is kept until the test lets it go.
class NeverEndingDrags {
  public:
    void attach(fakes::FakeDragSource& source) {
        source.behave([this](std::function<void(platform::DragResult)> done) {
            std::lock_guard lock(mutex_);
            held_.push_back(std::move(done));
        });
    }
    std::size_t running() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    void let_go() {
        std::vector<std::function<void(platform::DragResult)>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void(platform::DragResult)>> held_;
};

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class TaskWorkers : public ::testing::Test {
  protected:
    TaskWorkers() {
        std::filesystem::create_directories(temp.path() / "Documents");
        shell.add_window(window);
        picker.never_answer();
        drags.attach(drag_source);
    }
    ~TaskWorkers() override {
        // The user finally answers nothing: the waits end, and every pending call still gets its one reply.
        picker.let_go();
        drags.let_go();
        shell.wait_idle();
    }

    void dispatch(std::string command, base::CallInput input, fakes::ReplyLog& replies) {
        base::Call call{std::move(command), std::move(input), base::CallingPage{window}, replies.slot()};
        ASSERT_TRUE(shell.on_main([&] { return application.dispatch(call); }));  // as the transport does
    }
    static base::CallInput json(std::string text) { return base::JsonInput{std::move(text)}; }
    static base::CallInput raw_sample() {
        base::RawInput raw{base::Bytes::allocate(4), {}, false};
        raw.headers.add("x-sample-id", kSampleId);
        raw.headers.add("x-file-name", "kick.wav");
        return raw;
    }

    // Every reply lands here; the logs outlive the shell, whose end waits for the last task.
    fakes::ReplyLog prepared;
    fakes::ReplyLog waiting;
    fakes::ReplyLog main_thread;
    fakes::ReplyLog third;
    fakes::TempDir temp;
    fakes::FakeShell shell;  // two task workers, as the GTK shell has
    fakes::FakeOpener opener;
    fakes::FakeFolderPicker picker;
    fakes::FakeDragSource drag_source;
    NeverEndingDrags drags;
    fakes::FakeKnownFolders folders{temp.path() / "Documents", temp.path() / "config"};
    fakes::FakeLog log;
    Application application{kIdentity, PlatformServices{
                                           .shell = shell,
                                           .opener = opener,
                                           .folder_picker = picker,
                                           .drag_source = drag_source,
                                           .known_folders = folders,
                                           .log = log,
                                       }};
    std::shared_ptr<fakes::FakeWindow> window =
        std::make_shared<fakes::FakeWindow>("main", std::string(kKestrunePage));
};

TEST_F(TaskWorkers, PickersAndADragThatNeverAnswerLeaveEveryOtherCommandAnswered) {
    dispatch("prepare_drag", raw_sample(), prepared);
    ASSERT_TRUE(prepared.wait_for(1, 5s));  // the file is staged on the library worker
    ASSERT_TRUE(prepared.replies()[0].has_value()) << prepared.replies()[0].error().message;

    // More waits for the user than there are workers.
    dispatch("choose_download_folder", json("{}"), waiting);
    dispatch("choose_download_folder", json("{}"), waiting);
    dispatch("start_sample_drag", json(R"({"sampleId":")" + kSampleId + R"("})"), waiting);
    ASSERT_TRUE(eventually([&] { return picker.requests().size() == 2 && drags.running() == 1; }))
        << picker.requests().size() << " pickers and " << drags.running() << " drags open";
    EXPECT_EQ(waiting.count(), 0u);

    // Main-thread commands answer at once.
    dispatch("has_drag_file", json(R"({"sampleId":")" + kSampleId + R"("})"), main_thread);
    dispatch("get_settings", json("{}"), main_thread);
    ASSERT_EQ(main_thread.count(), 2u);
    EXPECT_EQ(main_thread.replies()[0], base::Reply("true"));
    ASSERT_TRUE(main_thread.replies()[1].has_value()) << main_thread.replies()[1].error().message;
    EXPECT_TRUE(nlohmann::json::parse(*main_thread.replies()[1]).contains("folder"));

    // So does a third task command, and a third picker still opens.
    dispatch("start_sample_drag", json(R"({"sampleId":"never-prepared"})"), third);
    ASSERT_TRUE(third.wait_for(1, 5s)) << "a task command got no reply while the user was busy";
    EXPECT_EQ(third.replies()[0], base::Reply(base::fail("This sample isn't ready to drag yet")));
    dispatch("choose_download_folder", json("{}"), waiting);
    EXPECT_TRUE(eventually([&] { return picker.requests().size() == 3; }));
    EXPECT_EQ(waiting.count(), 0u);
}

TEST_F(TaskWorkers, WaitsThatEndWithoutAnAnswerStillReplyOnce) {
    dispatch("prepare_drag", raw_sample(), prepared);
    ASSERT_TRUE(prepared.wait_for(1, 5s));
    dispatch("choose_download_folder", json("{}"), waiting);
    dispatch("start_sample_drag", json(R"({"sampleId":")" + kSampleId + R"("})"), waiting);
    ASSERT_TRUE(eventually([&] { return picker.requests().size() == 1 && drags.running() == 1; }));

    picker.let_go();
    drags.let_go();
    ASSERT_TRUE(waiting.wait_for(2, 5s));
    for (const auto& reply : waiting.replies()) {
        EXPECT_FALSE(reply.has_value());
    }
}

}  // namespace
}  // namespace kestrune::app
