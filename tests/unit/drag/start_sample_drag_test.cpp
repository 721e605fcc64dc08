#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drag/drag_file_commands.hpp"
#include "drag/drag_image.hpp"
#include "drag/start_sample_drag.hpp"
#include "drag_test_support.hpp"
#include "fakes/completion_probe.hpp"
#include "fakes/fake_platform.hpp"
#include "library_test_support.hpp"

namespace kestrune::drag {
namespace {

namespace fs = std::filesystem;
using platform::DragFinished;
using platform::DragResult;
using platform::Point;
using platform::Size;
using testing::kOtherSampleId;
using testing::kSampleId;

// The window sits at (100, 50) and is 1280 x 900: columns 100..1379, rows 50..949.
const DragResult kCancelled = DragFinished{false, {500, 500}, false};
// The two flags choose the word: a false first flag gives "cancelled", true then false gives
// "dropped", and both true give "inside". The point between them has no say.
const DragResult kDroppedOutside = DragFinished{true, {5000, 500}, false};
const DragResult kDroppedInside = DragFinished{true, {500, 500}, true};

// A window that notes the thread that reads its rectangle.
class ObservedWindow : public fakes::FakeWindow {
  public:
    ObservedWindow() : FakeWindow("main", "https://localhost/kestrune") {}
    std::expected<Point, std::string> outer_position() const override {
        std::lock_guard lock(mutex_);
        reads_.push_back(std::this_thread::get_id());
        return FakeWindow::outer_position();
    }
    std::vector<std::thread::id> rect_reads() const {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the caller can look at it while another thread
        // still adds reads.
        return reads_;
    }

  private:
    // Mutable because outer_position is const in the base class yet has to lock and record.
    mutable std::mutex mutex_;
    mutable std::vector<std::thread::id> reads_;
};

class StartSampleDragTest : public ::testing::Test, protected testing::DragFolders {
  protected:
    StartSampleDragTest() {
        // A realistic rectangle lets the pointer tests tell the difference: code that compared the
        // cursor with the window would give wrong words for some rows.
        window_->set_outer_rect(Point{100, 50}, Size{1280, 900});
        shell_.add_window(window_);
    }

    // The start on the main thread, as the task road runs it right after the page check, then the finish it
    // hands on, here, off the main thread; nullopt when the start let its completion go uncalled.
    std::optional<bridge::CommandOutcome> try_drag(std::string_view id,
                                                   std::shared_ptr<platform::Window> window) {
        fakes::CompletionProbe probe;
        // The lookup runs on the task worker before the main thread's visit; here, on the test's thread.
        auto file = files_.find_existing(id);
        shell_.on_main([&] {
            start_sample_drag(files_, source_, std::move(window), std::string(id), std::move(file),
                              probe.completion());
        });
        return probe.outcome();
    }
    bridge::CommandOutcome drag(std::string_view id) {
        auto outcome = try_drag(id, window_);
        if (!outcome) {
            ADD_FAILURE() << "the drag's completion went away uncalled";
            return base::fail("no outcome");
        }
        return std::move(*outcome);
    }
    bridge::CommandOutcome drag_with(std::string_view id, const DragResult& result) {
        source_.answer(result);
        return drag(id);
    }
    bool has(std::string_view id) const { return has_drag_file(files_, id).value().get<bool>(); }

    std::shared_ptr<ObservedWindow> window_ = std::make_shared<ObservedWindow>();
    fakes::FakeDragSource source_;
    fakes::FakeShell shell_;  // last, so its threads end before the rest goes
};

nlohmann::json word(std::string_view text) {
    return nlohmann::json(std::string(text));
}

// ---- The outcome table, from prepare_drag through the drag to the tidy-up ----

enum class EntryKind { written, reused, dropped_out };

// One case: the entry's state before the drag, how the drag ends, and what must be left
// afterwards.
struct OutcomeRow {
    // Becomes part of the test's name, so GoogleTest needs it unique and made of letters, digits
    // or underscores.
    std::string name;
    EntryKind kind;
    DragResult result;
    std::string reply;
    bool entry_kept;
    bool file_kept;
};

// Rows print as their names in test output.
void PrintTo(const OutcomeRow& row, std::ostream* out) {
    *out << row.name;
}

class DragOutcomeTable : public StartSampleDragTest, public ::testing::WithParamInterface<OutcomeRow> {};

TEST_P(DragOutcomeTable, RepliesAndTidiesAsTheTableSays) {
    const auto& row = GetParam();
    if (row.kind == EntryKind::reused) {
        // The order counts: whoever stages first is the writer, so the other id must come before
        // kSampleId for the latter's entry to have written == false.
        stage(kOtherSampleId, "kick.wav", "bytes");  // writes the file that the sample then reuses
    }
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");
    if (row.kind == EntryKind::dropped_out) {
        // Sets the mark directly instead of running an earlier drag. The entry is then both
        // written and dropped out, and the mark must win over written.
        files_.mark_dropped_out(kSampleId);
    }
    // Copied after the mark is set, so the expected entry below starts from the state that the
    // drag really met.
    const DragFileEntry before = *files_.entry(kSampleId);

    auto reply = drag_with(kSampleId, row.result);

    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply, word(row.reply));
    const auto after = files_.entry(kSampleId);
    ASSERT_EQ(after.has_value(), row.entry_kept);
    if (after) {
        DragFileEntry expected = before;
        // The mark is only ever added: WrittenDropped goes from false to true, DroppedOutCancelled
        // stays true and ReusedCancelled stays false.
        expected.dropped_out = before.dropped_out || row.reply == "dropped";
        EXPECT_EQ(*after, expected);
    }
    EXPECT_EQ(fs::exists(file), row.file_kept);
    EXPECT_EQ(has(kSampleId), row.entry_kept);
}

// Of the nine rows only WrittenCancelled and WrittenInside lose the entry and the file; a reused
// or dropped-out file survives each of the three endings.
INSTANTIATE_TEST_SUITE_P(
    Table, DragOutcomeTable,
    ::testing::Values(
        OutcomeRow{"WrittenCancelled", EntryKind::written, kCancelled, "cancelled", false, false},
        OutcomeRow{"WrittenDropped", EntryKind::written, kDroppedOutside, "dropped", true, true},
        OutcomeRow{"WrittenInside", EntryKind::written, kDroppedInside, "inside", false, false},
        OutcomeRow{"ReusedCancelled", EntryKind::reused, kCancelled, "cancelled", true, true},
        OutcomeRow{"ReusedDropped", EntryKind::reused, kDroppedOutside, "dropped", true, true},
        OutcomeRow{"ReusedInside", EntryKind::reused, kDroppedInside, "inside", true, true},
        OutcomeRow{"DroppedOutCancelled", EntryKind::dropped_out, kCancelled, "cancelled", true, true},
        OutcomeRow{"DroppedOutDropped", EntryKind::dropped_out, kDroppedOutside, "dropped", true, true},
        OutcomeRow{"DroppedOutInside", EntryKind::dropped_out, kDroppedInside, "inside", true, true}),
    [](const auto& param_info) { return param_info.param.name; });

// ---- The pointer decides nothing ----

struct ReceiverRow {
    std::string name;
    // Typed as DragFinished because each row here ends in a drop; what varies is the point and the
    // last flag.
    DragFinished drag;
    std::string reply;
    bool file_kept;
};

// Rows print as their names in test output.
void PrintTo(const ReceiverRow& row, std::ostream* out) {
    *out << row.name;
}

class DropReceiver : public StartSampleDragTest, public ::testing::WithParamInterface<ReceiverRow> {};

TEST_P(DropReceiver, DecidesBetweenInsideAndDropped) {
    const auto& row = GetParam();
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");

    auto reply = drag_with(kSampleId, row.drag);

    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply, word(row.reply));
    EXPECT_EQ(fs::exists(file), row.file_kept);
    EXPECT_TRUE(window_->rect_reads().empty()) << "the window's rectangle decides nothing";
}

// The first two rows share the cursor (500, 500) and differ only in the last flag, yet get
// opposite words. The last row has its cursor far outside the window and is still "inside".
INSTANTIATE_TEST_SUITE_P(
    Table, DropReceiver,
    ::testing::Values(
        // Another program's window over ours took the file: it must stay for that program.
        ReceiverRow{"ForeignWindowOverOurs", DragFinished{true, {500, 500}, false}, "dropped", true},
        ReceiverRow{"OurWindowWithTheSameCursor", DragFinished{true, {500, 500}, true}, "inside", false},
        // Window-local pointer coordinates: every drop would look like one onto our window.
        ReceiverRow{"ForeignWindowWithLocalCoordinates", DragFinished{true, {20, 20}, false}, "dropped",
                    true},
        ReceiverRow{"OurWindowWithTheCursorOutside", DragFinished{true, {5000, 5000}, true}, "inside",
                    false}),
    [](const auto& param_info) { return param_info.param.name; });

// The lookup and the drag start run on the main thread, in the visit that runs the start; the tidy-up is the
// finish's, off the main thread: a cancelled drag of a written file deletes nothing until the finish runs.
TEST_F(StartSampleDragTest, TheStartDragsOnTheMainThreadAndLeavesTheTidyUpToTheFinish) {
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");
    std::thread::id drag_thread;
    source_.behave([&](std::function<void(DragResult)> done) {
        drag_thread = std::this_thread::get_id();
        done(kCancelled);
    });
    fakes::CompletionProbe probe;

    auto staged = files_.find_existing(kSampleId);
    const auto main_thread = shell_.on_main([&] {
        start_sample_drag(files_, source_, window_, std::string(kSampleId), std::move(staged),
                          probe.completion());
        return std::this_thread::get_id();
    });

    EXPECT_EQ(drag_thread, main_thread);
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_EQ(probe.called_on(), main_thread);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(has(kSampleId));
    EXPECT_EQ(probe.outcome(), bridge::CommandOutcome(word("cancelled")));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(has(kSampleId));
    EXPECT_EQ(shell_.spawned_tasks() + shell_.spawned_blocking(), 0)
        << "the start hands its finish on, no more";
}

// ---- What the drag is given ----

TEST_F(StartSampleDragTest, DragsTheStagedFileFromTheCallingWindowWithTheEmbeddedImage) {
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");

    ASSERT_TRUE(drag_with(kSampleId, kDroppedOutside).has_value());

    const auto requests = source_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].window_label, "main");
    EXPECT_EQ(requests[0].file, file);
    // The image is copied into a vector because the fake source keeps the bytes it was given in
    // that form.
    const auto image = drag_image_png();
    EXPECT_EQ(source_.last_image(), std::vector<std::uint8_t>(image.begin(), image.end()));
}

// ---- Not ready ----

TEST_F(StartSampleDragTest, AnIdNeverPreparedIsNotReadyAndNoDragStarts) {
    auto reply = drag(kSampleId);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "This sample isn't ready to drag yet");
    EXPECT_TRUE(source_.requests().empty());
}

TEST_F(StartSampleDragTest, AFileDeletedByHandIsNotReadyAndItsEntryStays) {
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");
    const auto before = files_.entry(kSampleId);
    fs::remove(file);

    auto reply = drag(kSampleId);

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "This sample isn't ready to drag yet");
    // A refused drag has no tidy-up, so even an entry whose file is gone is left in the registry.
    EXPECT_EQ(files_.entry(kSampleId), before);
    EXPECT_TRUE(source_.requests().empty());
}

TEST_F(StartSampleDragTest, AfterACancelledDragOfAWrittenFileTheSampleMustBePreparedAgain) {
    stage(kSampleId, "kick.wav", "bytes");
    ASSERT_EQ(drag_with(kSampleId, kCancelled), word("cancelled"));

    // The cancelled drag removed both file and entry, so the second call fails at the lookup and
    // needs a new prepare_drag.
    EXPECT_FALSE(has(kSampleId));
    auto again = drag(kSampleId);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "This sample isn't ready to drag yet");
}

TEST_F(StartSampleDragTest, AFileOnceDroppedOutIsNeverDeleted) {
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");
    ASSERT_EQ(drag_with(kSampleId, kDroppedOutside), word("dropped"));
    EXPECT_TRUE(has(kSampleId));

    // Both endings would delete a written file. They leave this one because the first drag set the
    // mark, which later drags do not clear.
    ASSERT_EQ(drag_with(kSampleId, kCancelled), word("cancelled"));
    ASSERT_EQ(drag_with(kSampleId, kDroppedInside), word("inside"));

    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(has(kSampleId));
}

TEST_F(StartSampleDragTest, TwoIdsSharingAFileLoseItTogetherWhenTheWriterCancels) {
    const fs::path first = stage(kSampleId, "kick.wav", "bytes");
    // Same name and same bytes, so this id reuses the file and kSampleId remains its writer.
    const fs::path second = stage(kOtherSampleId, "kick.wav", "bytes");
    ASSERT_EQ(first, second);

    ASSERT_EQ(drag_with(kSampleId, kCancelled), word("cancelled"));

    EXPECT_FALSE(fs::exists(first));
    // This id was never dragged, but the file its entry names is gone, which is enough to make it
    // not ready.
    EXPECT_FALSE(has(kOtherSampleId));
    auto reply = drag(kOtherSampleId);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "This sample isn't ready to drag yet");
}

// Two ids on one file: once the id that reused it has carried the file out to another program, the id that
// wrote it must not delete it on a later cancelled or inside drag, also after the other id moved on to
// another file.
struct SharedFileRow {
    std::string name;
    DragResult writer_drag;
    // When true, the other id gets new bytes before the writer's drag. Its new entry no longer
    // names the shared file, so the fact that the file was dropped out must not be lost with the
    // old entry.
    bool other_prepared_again;
};

// Rows print as their names in test output.
void PrintTo(const SharedFileRow& row, std::ostream* out) {
    *out << row.name;
}

class SharedFileDroppedOut : public StartSampleDragTest,
                             public ::testing::WithParamInterface<SharedFileRow> {};

TEST_P(SharedFileDroppedOut, IsKeptWhenTheWriterIsTidied) {
    const auto& row = GetParam();
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");
    // Asserts that the two ids really share one file; without that the rest of the test would
    // prove nothing.
    ASSERT_EQ(stage(kOtherSampleId, "kick.wav", "bytes"), file);
    ASSERT_EQ(drag_with(kOtherSampleId, kDroppedOutside), word("dropped"));
    if (row.other_prepared_again) {
        // "other bytes" differ from the staged ones, so they go to a numbered file and the shared
        // file is left with the writer's entry alone.
        ASSERT_NE(stage(kOtherSampleId, "kick.wav", "other bytes"), file);
    }

    // The writer's own entry was never dropped out, so looking at that entry alone would lead to
    // deleting the file.
    ASSERT_TRUE(drag_with(kSampleId, row.writer_drag).has_value());

    EXPECT_EQ(testing::read_file(file), "bytes");
    if (!row.other_prepared_again) {
        EXPECT_TRUE(has(kOtherSampleId));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharedFileDroppedOut,
    ::testing::Values(SharedFileRow{"WriterCancelled", kCancelled, false},
                      SharedFileRow{"WriterInside", kDroppedInside, false},
                      SharedFileRow{"WriterCancelledAfterTheOtherMovedOn", kCancelled, true},
                      SharedFileRow{"WriterInsideAfterTheOtherMovedOn", kDroppedInside, true}),
    [](const auto& param_info) { return param_info.param.name; });

// The tidy-up deletes the file that was written, never one that another program put under its name.
enum class InPlace { other_file, link_to_user_file };

// Rows print as their names in test output.
void PrintTo(InPlace row, std::ostream* out) {
    *out << (row == InPlace::other_file ? "OtherFile" : "LinkToUserFile");
}

class SomethingInPlaceOfTheStagedFile : public StartSampleDragTest,
                                        public ::testing::WithParamInterface<InPlace> {};

TEST_P(SomethingInPlaceOfTheStagedFile, IsLeftAloneAfterACancelledDrag) {
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");
    const fs::path user_file = temp_.path() / "song.wav";
    testing::write_file(user_file, "the user's own file");
    // Made beside it and moved over it, so the new file can never reuse the staged file's inode.
    const fs::path replacement = staging() / "replacement";
    if (GetParam() == InPlace::other_file) {
        testing::write_file(replacement, "someone else's file");
    } else {
        std::string why_not;
        if (!library::testing::create_link(user_file, replacement, why_not)) {
            GTEST_SKIP() << why_not;
        }
    }
    // rename moves a link itself and not its target, so in the link case the staged name now leads
    // to the user's file.
    fs::rename(replacement, file);
    // symlink_status does not follow links. Comparing the type again later shows a deleted name as
    // not found and a swapped one as another type.
    const auto type_in_place = fs::symlink_status(file).type();

    // The drag still starts, because something exists under the staged name; the difference in
    // identity matters when the tidy-up decides about deleting.
    ASSERT_EQ(drag_with(kSampleId, kCancelled), word("cancelled"));

    EXPECT_EQ(fs::symlink_status(file).type(), type_in_place);
    // Guards the target as well as the link: a deletion that followed the link would take the
    // user's file.
    EXPECT_EQ(testing::read_file(user_file), "the user's own file");
    if (GetParam() == InPlace::other_file) {
        EXPECT_EQ(testing::read_file(file), "someone else's file");
    }
    EXPECT_FALSE(files_.entry(kSampleId).has_value()) << "the entry's own file is gone, so is the entry";
}

INSTANTIATE_TEST_SUITE_P(Table, SomethingInPlaceOfTheStagedFile,
                         ::testing::Values(InPlace::other_file, InPlace::link_to_user_file),
                         [](const auto& param_info) {
                             return param_info.param == InPlace::other_file ? "OtherFile" : "LinkToUserFile";
                         });

TEST_F(StartSampleDragTest, WithoutAWindowNoDragStarts) {
    stage(kSampleId, "kick.wav", "bytes");
    auto reply = try_drag(kSampleId, nullptr);
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->has_value());
    EXPECT_EQ(reply->error().message, "There is no window to drag from");
    EXPECT_TRUE(source_.requests().empty());
}

// ---- A drag that ends while the entry has changed ----

class HeldDrag {
  public:
    // Holds a drag open until the test ends it. The source keeps a pointer to this object, so it
    // must stay where it is until the drag has run.
    explicit HeldDrag(fakes::FakeDragSource& source) {
        source.behave([this](std::function<void(DragResult)> done) { held_.set_value(std::move(done)); });
    }
    // Waits until the drag runs and gives the callback that ends it.
    std::function<void(DragResult)> running() { return held_.get_future().get(); }

  private:
    // A promise takes one value and hands out one future, so each HeldDrag serves a single drag
    // and a single call of running.
    std::promise<std::function<void(DragResult)>> held_;
};

struct ReplacedRow {
    std::string name;
    std::string new_bytes;  // prepared for the same id while the drag runs
    DragResult result;
    std::string reply;
    bool new_entry_kept;
    bool new_file_kept;
};

// Rows print as their names in test output.
void PrintTo(const ReplacedRow& row, std::ostream* out) {
    *out << row.name;
}

class EntryReplacedDuringDrag : public StartSampleDragTest,
                                public ::testing::WithParamInterface<ReplacedRow> {};

TEST_P(EntryReplacedDuringDrag, TheTidyUpActsOnTheEntryTheIdHasWhenTheDragEnds) {
    const auto& row = GetParam();
    const fs::path dragged = stage(kSampleId, "kick.wav", "first");
    HeldDrag held(source_);
    // The call blocks until the drag ends, so it needs its own thread. With a deferred launch it
    // would not begin before reply.get(), and held.running() would wait for ever.
    auto reply = std::async(std::launch::async, [this] { return drag(kSampleId); });
    // Waiting here makes sure the drag has started with the first entry before the next line
    // replaces it.
    auto finish = held.running();

    // "first" again reuses the dragged file with written == false; "second" goes to "kick (1).wav"
    // with written == true.
    const fs::path replacement = stage(kSampleId, "kick.wav", row.new_bytes);
    // Read before finish, because the tidy-up may remove the entry.
    const DragFileEntry new_entry = *files_.entry(kSampleId);
    finish(row.result);

    // Waits for the tidy-up to end, so the registry and the disk can be checked without a race.
    const auto outcome = reply.get();
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(*outcome, word(row.reply));
    const auto after = files_.entry(kSampleId);
    ASSERT_EQ(after.has_value(), row.new_entry_kept);
    if (after) {
        EXPECT_EQ(after->path, new_entry.path);
        EXPECT_EQ(after->written, new_entry.written);
        // The mark lands on the entry the id has now: in NewFileThenDropped that is the entry for
        // "second", although "first" was the file dragged.
        EXPECT_EQ(after->dropped_out, row.reply == "dropped");
    }
    EXPECT_EQ(fs::exists(replacement), row.new_file_kept);
    // In the reuse row both paths are the same and the check above already covers the file.
    if (replacement != dragged) {
        EXPECT_TRUE(fs::exists(dragged)) << "a replaced entry's file is never deleted";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryReplacedDuringDrag,
    ::testing::Values(
        // The same bytes again: the new entry reuses the dragged file and is not its writer.
        ReplacedRow{"ReusedThenCancelled", "first", kCancelled, "cancelled", true, true},
        // Other bytes: a new written file, which a cancelled drag tidies away.
        ReplacedRow{"NewFileThenCancelled", "second", kCancelled, "cancelled", false, false},
        ReplacedRow{"NewFileThenInside", "second", kDroppedInside, "inside", false, false},
        ReplacedRow{"NewFileThenDropped", "second", kDroppedOutside, "dropped", true, true}),
    [](const auto& param_info) { return param_info.param.name; });

// ---- Failures leave the registry untouched ----

class DragFailureTest : public StartSampleDragTest {
  protected:
    // Gives each failure test a written file that was not dropped out. That is the kind a
    // cancelled drag deletes, so a failure wrongly handled as a cancel would show up in
    // expect_untouched.
    void SetUp() override {
        file_ = stage(kSampleId, "kick.wav", "bytes");
        before_ = *files_.entry(kSampleId);
    }
    void expect_untouched() {
        EXPECT_EQ(files_.entry(kSampleId), before_);
        EXPECT_TRUE(fs::exists(file_));
    }
    fs::path file_;
    DragFileEntry before_;
};

// The call's reply is then the road's text for a drag that didn't finish (see the task workers' tests).
TEST_F(DragFailureTest, ADragSourceThatDropsItsCallbackLetsTheCompletionGoUncalled) {
    source_.behave([](std::function<void(DragResult)>) {});

    EXPECT_FALSE(try_drag(kSampleId, window_).has_value());

    EXPECT_EQ(source_.requests().size(), 1u);
    expect_untouched();
}

TEST_F(DragFailureTest, TheDragSourcesFailureTextIsPassedOn) {
    // A DragResult made from a string is a failure, not an ending, so no reply word is chosen and
    // no tidy-up follows.
    auto reply = drag_with(kSampleId, std::string("No pointer is pressed over the window"));

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "No pointer is pressed over the window");
    expect_untouched();
}

}  // namespace
}  // namespace kestrune::drag
