#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "drag/drag_outcome.hpp"
#include "drag_test_support.hpp"
#include "fakes/fake_platform.hpp"

namespace kestrune::drag {
namespace {

namespace fs = std::filesystem;

struct OutcomeCase {
    std::string name;
    platform::DragFinished drag;
    DragOutcome expected;
};

// Rows print as their names in test output.
void PrintTo(const OutcomeCase& row, std::ostream* out) {
    *out << row.name;
}

class OutcomeOf : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeOf, DecidesTheWord) {
    EXPECT_EQ(outcome_of(GetParam().drag), GetParam().expected);
}

// The pointer position decides nothing: only whether the drop completed and which window received it.
INSTANTIATE_TEST_SUITE_P(
    Table, OutcomeOf,
    ::testing::Values(
        OutcomeCase{"NoDropIsCancelled", {false, {500, 500}, false}, DragOutcome::cancelled},
        OutcomeCase{"NoDropIsCancelledEvenIfMarkedOurs", {false, {500, 500}, true}, DragOutcome::cancelled},
        OutcomeCase{"DropReceivedByOurWindowIsInside", {true, {500, 500}, true}, DragOutcome::inside},
        // A drop on another program's window that overlaps ours: the pointer is over our rectangle.
        OutcomeCase{"DropOnAForeignWindowOverOursIsDropped", {true, {500, 500}, false}, DragOutcome::dropped},
        OutcomeCase{"DropElsewhereIsDropped", {true, {5000, 500}, false}, DragOutcome::dropped},
        // Window-local coordinates, as some systems give them, land anywhere.
        OutcomeCase{"OurDropWithAPointerOutsideIsInside", {true, {-20, 99999}, true}, DragOutcome::inside}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(OutcomeWord, IsThePagesWord) {
    EXPECT_EQ(outcome_word(DragOutcome::cancelled), "cancelled");
    EXPECT_EQ(outcome_word(DragOutcome::dropped), "dropped");
    EXPECT_EQ(outcome_word(DragOutcome::inside), "inside");
}

// The tidy-up after a drag, for each kind of entry and each outcome.
struct TidyCase {
    std::string name;
    bool written;
    bool dropped_out;
    DragOutcome outcome;
    bool entry_kept;         // false: removed
    bool dropped_out_after;  // when kept
    bool file_kept;
};

// Rows print as their names in test output.
void PrintTo(const TidyCase& row, std::ostream* out) {
    *out << row.name;
}

class TidyAfterDrag : public ::testing::TestWithParam<TidyCase> {
  protected:
    fakes::TempDir temp_;
    DragFiles files_;
};

TEST_P(TidyAfterDrag, FollowsTheTable) {
    const auto& c = GetParam();
    const fs::path file = temp_.path() / "kick.wav";
    testing::write_file(file, "bytes");
    files_.insert(std::string(testing::kSampleId), testing::entry_for(file, c.written, c.dropped_out));

    tidy_after_drag(files_, testing::kSampleId, c.outcome);

    const auto entry = files_.entry(testing::kSampleId);
    EXPECT_EQ(entry.has_value(), c.entry_kept);
    if (entry) {
        EXPECT_EQ(*entry, testing::entry_for(file, c.written, c.dropped_out_after));
    }
    EXPECT_EQ(fs::exists(file), c.file_kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TidyAfterDrag,
    ::testing::Values(TidyCase{"WrittenCancelled", true, false, DragOutcome::cancelled, false, false, false},
                      TidyCase{"WrittenInside", true, false, DragOutcome::inside, false, false, false},
                      TidyCase{"WrittenDropped", true, false, DragOutcome::dropped, true, true, true},
                      TidyCase{"ReusedCancelled", false, false, DragOutcome::cancelled, true, false, true},
                      TidyCase{"ReusedInside", false, false, DragOutcome::inside, true, false, true},
                      TidyCase{"ReusedDropped", false, false, DragOutcome::dropped, true, true, true},
                      TidyCase{"DroppedOutCancelled", true, true, DragOutcome::cancelled, true, true, true},
                      TidyCase{"DroppedOutInside", true, true, DragOutcome::inside, true, true, true},
                      TidyCase{"DroppedOutDropped", true, true, DragOutcome::dropped, true, true, true},
                      TidyCase{"ReusedDroppedOutCancelled", false, true, DragOutcome::cancelled, true, true,
                               true}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(TidyAfterDragWithoutEntry, ChangesNothing) {
    DragFiles files;
    tidy_after_drag(files, testing::kSampleId, DragOutcome::dropped);
    tidy_after_drag(files, testing::kSampleId, DragOutcome::cancelled);
    EXPECT_FALSE(files.entry(testing::kSampleId).has_value());
}

TEST(TidyAfterDragWithDeletedFile, RemovesTheEntryAndIgnoresTheFailedDeletion) {
    fakes::TempDir temp;
    DragFiles files;
    files.insert(std::string(testing::kSampleId),
                 DragFileEntry{temp.path() / "gone.wav", true, false, std::nullopt});

    tidy_after_drag(files, testing::kSampleId, DragOutcome::cancelled);

    EXPECT_FALSE(files.entry(testing::kSampleId).has_value());
}

TEST(TidyAfterDragWithFolderInPlace, LeavesTheFolderAlone) {
    fakes::TempDir temp;
    const fs::path folder = temp.path() / "kick.wav";
    testing::write_file(folder, "bytes");
    const auto staged = testing::entry_for(folder, true, false);
    fs::remove(folder);
    fs::create_directory(folder);
    DragFiles files;
    files.insert(std::string(testing::kSampleId), staged);

    tidy_after_drag(files, testing::kSampleId, DragOutcome::inside);

    EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace kestrune::drag
