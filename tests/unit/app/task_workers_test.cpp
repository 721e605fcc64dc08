// The task road through the assembled application: a command that waits for the user (the folder picker,
// the drag) holds no thread while it waits, so with two task workers, as the GTK shell has, pickers and a
// drag that never answer leave the other commands and every other task command answered; the drag
// starts in the first visit of the main thread after the dispatch; and every call gets its one reply,
// whatever becomes of the main thread's work or the user's answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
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
        ASSERT_TRUE(
            shell.on_main([&] { return application.router().dispatch(call); }));  // as the transport does
    }
    static base::CallInput json(std::string text) { return base::JsonInput{std::move(text)}; }
    static base::CallInput drag_argument() { return json(R"({"sampleId":")" + kSampleId + R"("})"); }
    // Stages the sample through prepare_drag, written on the library worker.
    void stage_sample() {
        dispatch("prepare_drag", raw_sample(), prepared);
        ASSERT_TRUE(prepared.wait_for(1, 5s));
        ASSERT_TRUE(prepared.replies()[0].has_value()) << prepared.replies()[0].error().message;
    }
    static base::CallInput raw_sample() {
        base::RawInput raw{base::Bytes::allocate(4), {}, false};
        raw.headers.add("x-sample-id", kSampleId);
        raw.headers.add("x-file-name", "kick.wav");
        return raw;
    }

    // Every reply lands here; the logs outlive the shell, whose end waits for the last task.
    fakes::ReplyLog prepared;
    fakes::ReplyLog waiting;
    fakes::ReplyLog answered;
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
    stage_sample();

    // More waits for the user than there are workers.
    dispatch("choose_download_folder", json("{}"), waiting);
    dispatch("choose_download_folder", json("{}"), waiting);
    dispatch("start_sample_drag", json(R"({"sampleId":")" + kSampleId + R"("})"), waiting);
    ASSERT_TRUE(eventually([&] { return picker.requests().size() == 2 && drags.running() == 1; }))
        << picker.requests().size() << " pickers and " << drags.running() << " drags open";
    EXPECT_EQ(waiting.count(), 0u);

    // The other commands answer: those of the library worker as soon as it reaches them.
    dispatch("has_drag_file", json(R"({"sampleId":")" + kSampleId + R"("})"), answered);
    dispatch("get_settings", json("{}"), answered);
    ASSERT_TRUE(answered.wait_for(2, 5s));
    ASSERT_EQ(answered.count(), 2u);
    EXPECT_EQ(answered.replies()[0], base::Reply("true"));
    ASSERT_TRUE(answered.replies()[1].has_value()) << answered.replies()[1].error().message;
    EXPECT_TRUE(nlohmann::json::parse(*answered.replies()[1]).contains("folder"));

    // So does a third task command, and a third picker still opens.
    dispatch("start_sample_drag", json(R"({"sampleId":"never-prepared"})"), third);
    ASSERT_TRUE(third.wait_for(1, 5s)) << "a task command got no reply while the user was busy";
    EXPECT_EQ(third.replies()[0], base::Reply(base::fail("This sample isn't ready to drag yet")));
    dispatch("choose_download_folder", json("{}"), waiting);
    EXPECT_TRUE(eventually([&] { return picker.requests().size() == 3; }));
    EXPECT_EQ(waiting.count(), 0u);
}

TEST_F(TaskWorkers, WaitsThatEndWithoutAnAnswerReplyOnceAndChangeNothing) {
    stage_sample();
    const auto entry = application.context().drag_files.entry(kSampleId);
    dispatch("choose_download_folder", json("{}"), waiting);
    dispatch("start_sample_drag", drag_argument(), waiting);
    ASSERT_TRUE(eventually([&] { return picker.requests().size() == 1 && drags.running() == 1; }));

    shell.on_main([&] {  // the picker and the drag source let their `done` go, on the main thread
        picker.let_go();
        drags.let_go();
    });
    ASSERT_TRUE(waiting.wait_for(2, 5s));
    shell.wait_idle();
    EXPECT_THAT(waiting.replies(), ::testing::UnorderedElementsAre(
                                       base::Reply(base::fail("The folder picker closed without an answer")),
                                       base::Reply(base::fail("The drag didn't finish"))));
    EXPECT_EQ(application.context().drag_files.entry(kSampleId), entry);
    EXPECT_TRUE(std::filesystem::exists(entry->path));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "config"));  // no settings written
}

// Only the dispatch's own visit of the main thread ends before the drag starts: the page check, the lookup
// and the drag start share the next one. The drag's answer is then tidied off the main thread.
TEST_F(TaskWorkers, TheDragStartsInTheFirstMainThreadVisitAfterTheDispatch) {
    stage_sample();
    std::atomic<int> visits_at_start = -1;
    drag_source.behave([&](std::function<void(platform::DragResult)> done) {
        visits_at_start = shell.main_work_runs();
        done(platform::DragFinished{false, {0, 0}, false});
    });
    shell.wait_idle();
    const int before = shell.main_work_runs();

    dispatch("start_sample_drag", drag_argument(), waiting);
    ASSERT_TRUE(waiting.wait_for(1, 5s));

    EXPECT_EQ(waiting.replies()[0], base::Reply(R"("cancelled")"));
    EXPECT_EQ(visits_at_start - before, 1);
    EXPECT_FALSE(application.context().drag_files.entry(kSampleId).has_value());  // tidied: it was cancelled
}

// The visit that would check the page never runs: "Unknown page", and no picker, no drag, no change.
class MainThreadGone : public TaskWorkers, public ::testing::WithParamInterface<bool> {};

TEST_P(MainThreadGone, TaskCommandsAreUnknownPageAndTouchNothing) {
    stage_sample();
    const auto entry = application.context().drag_files.entry(kSampleId);
    if (GetParam()) {
        shell.refuse_main_work("The application is closing");
    } else {
        shell.drop_main_work();
    }
    dispatch("start_sample_drag", drag_argument(), waiting);
    dispatch("choose_download_folder", json("{}"), waiting);
    ASSERT_TRUE(waiting.wait_for(2, 5s));
    shell.wait_idle();
    EXPECT_EQ(waiting.replies(), (std::vector<base::Reply>{base::Reply(base::fail("Unknown page")),
                                                           base::Reply(base::fail("Unknown page"))}));
    EXPECT_EQ(drags.running(), 0u);
    EXPECT_TRUE(picker.requests().empty());
    EXPECT_EQ(application.context().drag_files.entry(kSampleId), entry);
}

INSTANTIATE_TEST_SUITE_P(RefusedOrDropped, MainThreadGone, ::testing::Bool(),
                         [](const auto& param_info) { return param_info.param ? "Refused" : "Dropped"; });

// A drag source that answers twice: the first answer is the reply and the only tidy-up.
TEST_F(TaskWorkers, OnlyTheDragSourcesFirstAnswerCounts) {
    stage_sample();
    drag_source.behave([](std::function<void(platform::DragResult)> done) {
        done(platform::DragFinished{true, {0, 0}, false});
        done(platform::DragFinished{false, {0, 0}, false});
    });
    dispatch("start_sample_drag", drag_argument(), waiting);
    ASSERT_TRUE(waiting.wait_for(1, 5s));
    shell.wait_idle();
    EXPECT_EQ(waiting.replies(), std::vector<base::Reply>{base::Reply(R"("dropped")")});
    const auto entry = application.context().drag_files.entry(kSampleId);
    ASSERT_TRUE(entry.has_value()) << "a cancelled tidy-up would have removed it";
    EXPECT_TRUE(entry->dropped_out);
    EXPECT_TRUE(std::filesystem::exists(entry->path));
}

}  // namespace
}  // namespace kestrune::app
