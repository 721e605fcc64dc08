#include <cstdint>
#include <limits>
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
using platform::Point;
using platform::Size;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct OutcomeCase {
    std::string name;
    bool dropped;
    Point cursor;
    std::optional<WindowRect> window;
    DragOutcome expected;
};

// Rows print as their names in test output.
void PrintTo(const OutcomeCase& row, std::ostream* out) {
    *out << row.name;
}

class OutcomeOf : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeOf, DecidesTheWord) {
    const auto& c = GetParam();
    EXPECT_EQ(outcome_of(platform::DragFinished{c.dropped, c.cursor}, c.window), c.expected);
}

const WindowRect kWindow{{100, 50}, {1280, 900}};  // columns 100..1379, rows 50..949

INSTANTIATE_TEST_SUITE_P(
    Table, OutcomeOf,
    ::testing::Values(
        OutcomeCase{"NoDropIsCancelledOutside", false, {5000, 5000}, kWindow, DragOutcome::cancelled},
        OutcomeCase{"NoDropIsCancelledInside", false, {500, 500}, kWindow, DragOutcome::cancelled},
        OutcomeCase{"NoDropIsCancelledWithoutRect", false, {500, 500}, std::nullopt, DragOutcome::cancelled},
        OutcomeCase{"DropInside", true, {500, 500}, kWindow, DragOutcome::inside},
        OutcomeCase{"DropOutside", true, {2000, 500}, kWindow, DragOutcome::dropped},
        OutcomeCase{"LeftEdgeIsInside", true, {100, 500}, kWindow, DragOutcome::inside},
        OutcomeCase{"TopEdgeIsInside", true, {500, 50}, kWindow, DragOutcome::inside},
        OutcomeCase{"OneLeftOfTheEdgeIsOutside", true, {99, 500}, kWindow, DragOutcome::dropped},
        OutcomeCase{"OneAboveTheEdgeIsOutside", true, {500, 49}, kWindow, DragOutcome::dropped},
        OutcomeCase{"LastColumnIsInside", true, {1379, 500}, kWindow, DragOutcome::inside},
        OutcomeCase{"RightEdgeIsOutside", true, {1380, 500}, kWindow, DragOutcome::dropped},
        OutcomeCase{"LastRowIsInside", true, {500, 949}, kWindow, DragOutcome::inside},
        OutcomeCase{"BottomEdgeIsOutside", true, {500, 950}, kWindow, DragOutcome::dropped},
        OutcomeCase{"CornerPastBothEdgesIsOutside", true, {1380, 950}, kWindow, DragOutcome::dropped},
        OutcomeCase{"UnreadableRectIsDropped", true, {500, 500}, std::nullopt, DragOutcome::dropped},
        OutcomeCase{"WindowOnAMonitorLeftOfThePrimary",
                    true,
                    {-1000, 10},
                    WindowRect{{-1920, 0}, {1920, 1080}},
                    DragOutcome::inside},
        OutcomeCase{
            "EmptyWindowHoldsNothing", true, {100, 50}, WindowRect{{100, 50}, {0, 0}}, DragOutcome::dropped},
        OutcomeCase{"NegativeSizeHoldsNothing",
                    true,
                    {100, 50},
                    WindowRect{{100, 50}, {-5, -5}},
                    DragOutcome::dropped},
        // A rectangle whose far edge lies past the 32-bit range is still compared exactly.
        OutcomeCase{"FarEdgeBeyondThe32BitRange",
                    true,
                    {kMax, kMax},
                    WindowRect{{kMax - 10, kMax - 10}, {100, 100}},
                    DragOutcome::inside}),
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
