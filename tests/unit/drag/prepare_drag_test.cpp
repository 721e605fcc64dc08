/*
 * Tests the preparing half of a sample drag: bytes and a file name go in, a file lands in the
 * "Dragged Samples" folder of the library, and the registry gains an entry under the sample's id.
 * A successful call is judged by three results that have to agree: the path in the JSON reply, the
 * bytes on disk and the entry in files_. For refused calls the tests look at the error text and at
 * what must not have changed. Tests that need an earlier file call stage first and then prepare,
 * because the outcome depends on what the folder and the registry already hold.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "drag/drag_file_commands.hpp"
#include "drag_test_support.hpp"
#include "library/path_text.hpp"
#include "library_test_support.hpp"

namespace kestrune::drag {
namespace {

namespace fs = std::filesystem;
using testing::DragFolders;
using testing::entry_for;
using testing::kOtherSampleId;
using testing::kSampleId;
using testing::read_file;
using testing::write_file;

class PrepareDragTest : public ::testing::Test, protected DragFolders {
  protected:
    // An error reply fails the test and then counts as false, so a test that expects false cannot
    // pass just because the command failed.
    bool has(std::string_view id) const {
        auto reply = has_drag_file(files_, id);
        EXPECT_TRUE(reply.has_value());
        return reply && reply->get<bool>();
    }
};

TEST_F(PrepareDragTest, WritesTheSampleIntoDraggedSamplesAndRegistersIt) {
    auto reply = prepare(kSampleId, "kick.wav", "RIFF-one");

    const fs::path expected = staging() / "kick.wav";
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply, nlohmann::json(library::path_text(expected)));
    EXPECT_EQ(read_file(expected), "RIFF-one");
    // The first flag is the entry's written mark: true when this call made the file, false when it
    // reused one.
    EXPECT_EQ(files_.entry(kSampleId), entry_for(expected, true, false));
    EXPECT_TRUE(has(kSampleId));
}

TEST_F(PrepareDragTest, CreatesTheDefaultLibraryFolderAndTheStagingFolderOnFirstUse) {
    ASSERT_FALSE(fs::exists(documents()));

    ASSERT_TRUE(prepare(kSampleId, "kick.wav", "bytes").has_value());

    EXPECT_TRUE(fs::is_directory(default_library()));
    EXPECT_TRUE(fs::is_directory(staging()));
}

TEST_F(PrepareDragTest, TheSameBytesAgainReuseTheFileAndRecordThatNothingWasWritten) {
    const fs::path first = stage(kSampleId, "kick.wav", "same bytes");
    // Whole seconds: the C runtime's setter on Windows keeps no more.
    const auto old_time =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24));
    // Put a day back, so a rewrite shows as a changed time even if both calls fall within one tick
    // of the file clock.
    fs::last_write_time(first, old_time);

    auto reply = prepare(kSampleId, "kick.wav", "same bytes");

    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, nlohmann::json(library::path_text(first)));
    EXPECT_EQ(fs::last_write_time(first), old_time) << "the reused file must not be touched";
    // The second call replaces the entry of the first, which had written set. With the mark now
    // false, a cancelled drag leaves the file in place.
    EXPECT_EQ(files_.entry(kSampleId), entry_for(first, false, false));
    EXPECT_FALSE(fs::exists(staging() / "kick (1).wav"));
}

TEST_F(PrepareDragTest, OtherBytesUnderTheSameNameGoToANumberedFileAndTheOldFileStays) {
    const fs::path first = stage(kSampleId, "kick.wav", "first take");

    auto reply = prepare(kSampleId, "kick.wav", "second take");

    const fs::path numbered = staging() / "kick (1).wav";
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, nlohmann::json(library::path_text(numbered)));
    EXPECT_EQ(read_file(first), "first take");
    EXPECT_EQ(read_file(numbered), "second take");
    // The id now points at the numbered file. The first take stays on disk, but this id's entry no
    // longer leads to it.
    EXPECT_EQ(files_.entry(kSampleId), entry_for(numbered, true, false));
}

TEST_F(PrepareDragTest, TwoIdsWithIdenticalSamplesShareOneFile) {
    const fs::path first = stage(kSampleId, "snare.wav", "snare");
    const fs::path second = stage(kOtherSampleId, "snare.wav", "snare");

    EXPECT_EQ(first, second);
    // Only the id that made the file is its writer. A cancelled drag under this id may delete the
    // shared file, while one under the other id must keep it.
    EXPECT_TRUE(files_.entry(kSampleId)->written);
    EXPECT_FALSE(files_.entry(kOtherSampleId)->written);
}

TEST_F(PrepareDragTest, TheUsersKeepBothSettingDoesNotStopReuse) {
    // Saved before the first stage so that both calls run under it; a prepare that followed the
    // setting would leave a "kick (1).wav".
    ASSERT_TRUE(settings_.save_settings({{"duplicates", "keep_both"}}).has_value());
    const fs::path first = stage(kSampleId, "kick.wav", "same");

    auto reply = prepare(kSampleId, "kick.wav", "same");

    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, nlohmann::json(library::path_text(first)));
    EXPECT_FALSE(fs::exists(staging() / "kick (1).wav"));
}

TEST_F(PrepareDragTest, StagesUnderAChosenLibraryFolder) {
    const fs::path chosen = temp_.path() / "Elsewhere";
    fs::create_directory(chosen);
    ASSERT_TRUE(settings_.save_settings({{"download_dir", library::path_text(chosen)}}).has_value());

    auto reply = prepare(kSampleId, "hat.wav", "hat");

    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, nlohmann::json(library::path_text(chosen / "Dragged Samples" / "hat.wav")));
    EXPECT_FALSE(fs::exists(default_library()));
}

TEST_F(PrepareDragTest, AChosenFolderThatIsGoneIsUnavailableAndNothingIsCreated) {
    // The folder is never made, unlike in the test above: a missing chosen folder must be refused,
    // neither created nor replaced by the default under Documents.
    const fs::path chosen = temp_.path() / "Removed";
    ASSERT_TRUE(settings_.save_settings({{"download_dir", library::path_text(chosen)}}).has_value());

    auto reply = prepare(kSampleId, "kick.wav", "bytes");

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "DOWNLOAD_FOLDER_UNAVAILABLE");
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_FALSE(fs::exists(documents()));
    EXPECT_FALSE(files_.entry(kSampleId).has_value());
}

TEST_F(PrepareDragTest, AFileInPlaceOfTheStagingFolderIsUnavailableAndStaysUntouched) {
    fs::create_directories(default_library());
    write_file(staging(), "a file, not a folder");

    auto reply = prepare(kSampleId, "kick.wav", "bytes");

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "DOWNLOAD_FOLDER_UNAVAILABLE");
    EXPECT_EQ(read_file(staging()), "a file, not a folder");
    EXPECT_FALSE(files_.entry(kSampleId).has_value());
}

// Staged files carry names the page chose: a planted link at "Dragged Samples" would send them into any
// folder the user can write (an autostart folder, say).
TEST_F(PrepareDragTest, ALinkInPlaceOfTheStagingFolderIsUnavailableAndNothingIsWritten) {
    const fs::path autostart = temp_.path() / "autostart";
    // A dangling link needs its own pass because fs::exists follows links and reports false for
    // it, so a check built on that alone would take the path for free.
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a folder");
        fs::remove_all(autostart);
        // Also clears the link of the pass before; remove_all deletes a link itself and does not
        // follow it to its target.
        fs::remove_all(default_library());
        if (!dangling) {
            fs::create_directories(autostart);
        }
        fs::create_directories(default_library());
        std::string why_not;
        if (!library::testing::create_link(autostart, staging(), why_not, true)) {
            GTEST_SKIP() << why_not;
        }

        auto reply = prepare(kSampleId, "kick.desktop", "bytes");

        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error().message, "DOWNLOAD_FOLDER_UNAVAILABLE");
        EXPECT_TRUE(fs::is_symlink(staging()));
        // With the dangling link the target must still be absent, which shows that no folder was
        // created through the link.
        EXPECT_EQ(fs::exists(autostart), !dangling);
        EXPECT_FALSE(fs::exists(autostart / "kick.desktop"));
        EXPECT_FALSE(files_.entry(kSampleId).has_value());
    }
}

// The counterpart of the refused link: a link is followed when it is the library folder itself,
// and refused one level down, at the staging folder.
TEST_F(PrepareDragTest, ALibraryFolderThatIsALinkTheUserMadeIsFollowed) {
    const fs::path real = temp_.path() / "Samples on another disk";
    const fs::path chosen = temp_.path() / "Library";
    fs::create_directory(real);
    std::string why_not;
    if (!library::testing::create_link(real, chosen, why_not, true)) {
        GTEST_SKIP() << why_not;
    }
    ASSERT_TRUE(settings_.save_settings({{"download_dir", library::path_text(chosen)}}).has_value());

    auto reply = prepare(kSampleId, "hat.wav", "hat");

    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(read_file(real / "Dragged Samples" / "hat.wav"), "hat");
}

TEST_F(PrepareDragTest, NoDocumentsFolderGivesItsMessage) {
    known_.documents_ = std::nullopt;

    auto reply = prepare(kSampleId, "kick.wav", "bytes");

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Documents folder not found");
}

// Calls prepare_drag directly, since the input must carry no headers at all. The absent Documents
// folder then shows that the name is checked before any folder is made.
TEST_F(PrepareDragTest, AMissingFileNameComesBeforeAnyFolderWork) {
    base::RawInput input = testing::raw_input("x", "bytes");
    input.headers = base::Headers{};

    auto reply = prepare_drag(files_, settings_, kSampleId, input);

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Missing file name");
    EXPECT_FALSE(fs::exists(documents()));
}

TEST_F(PrepareDragTest, AFailedWriteGivesTheSaveMessageAndKeepsTheEarlierEntry) {
    const fs::path first = stage(kSampleId, "kick.wav", "bytes");
    const auto before = files_.entry(kSampleId);
    std::string why_not;
    // The new bytes do not fit: the write fails part way.
    auto limit = library::testing::FileSizeLimit::cap(5, why_not);
    if (!limit) {
        GTEST_SKIP() << why_not;
    }

    // The new content is 11 bytes against a cap of 5, and it differs from the staged bytes, so it
    // cannot be met by reuse and has to be written to a new file.
    auto reply = prepare(kSampleId, "kick.wav", "other bytes");
    // Lifted before the checks, so the cap covers only the call under test.
    limit.reset();

    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().message.starts_with("Couldn't save file: ")) << reply.error().message;
    EXPECT_EQ(files_.entry(kSampleId), before);
    EXPECT_FALSE(fs::exists(staging() / "kick (1).wav"));
}

TEST_F(PrepareDragTest, AFailedPreparationLeavesTheEarlierEntryInPlace) {
    const fs::path first = stage(kSampleId, "kick.wav", "bytes");
    ASSERT_TRUE(settings_.save_settings({{"download_dir", library::path_text(temp_.path() / "Gone")}}));

    ASSERT_FALSE(prepare(kSampleId, "kick.wav", "new bytes").has_value());

    // The entry holds a full path, so the file is still found although the settings now name
    // another folder.
    EXPECT_EQ(files_.entry(kSampleId), entry_for(first, true, false));
    EXPECT_TRUE(has(kSampleId));
}

TEST_F(PrepareDragTest, HasDragFileIsFalseForAnIdNeverPrepared) {
    EXPECT_FALSE(has(kSampleId));
}

TEST_F(PrepareDragTest, HasDragFileIsFalseOnceTheFileIsDeletedByHandAndTheEntryStays) {
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");
    const auto before = files_.entry(kSampleId);
    fs::remove(file);

    EXPECT_FALSE(has(kSampleId));
    // Asking changes nothing: the answer comes from the entry and the disk together, and a missing
    // file does not remove the entry.
    EXPECT_EQ(files_.entry(kSampleId), before);
}

TEST_F(PrepareDragTest, AFreshRegistryKnowsNothingAlthoughTheStagedFilesRemain) {
    const fs::path file = stage(kSampleId, "kick.wav", "bytes");
    // An empty registry stands in for a new run of the program; files left in the staging folder
    // are not taken up again.
    const DragFiles after_restart;

    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(has_drag_file(after_restart, kSampleId), nlohmann::json(false));
}

TEST_F(PrepareDragTest, ThePathTextReplacesWhatIsNotUnicodeButTheRegistryKeepsThePath) {
    // A Documents folder whose name is not Unicode text.
    const fs::path name = library::testing::name_not_unicode("Docs");
    std::string why_not;
    if (!library::testing::keeps_file_name(temp_.path(), name, why_not)) {
        GTEST_SKIP() << why_not;
    }
    const fs::path documents = temp_.path() / name;
    known_.documents_ = documents;

    auto reply = prepare(kSampleId, "kick.wav", "bytes");

    const fs::path file = documents / "KESTRUNE" / "Dragged Samples" / "kick.wav";
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const std::string text = reply->get<std::string>();
    // These three bytes are U+FFFD in UTF-8, the replacement character. The reply is therefore
    // only text to show here and no longer names the real file, which is why the entry must keep
    // the original path.
    EXPECT_NE(text.find("Docs\xEF\xBF\xBD"), std::string::npos) << text;
    EXPECT_EQ(files_.entry(kSampleId), entry_for(file, true, false));
    EXPECT_TRUE(has(kSampleId));
}

}  // namespace
}  // namespace kestrune::drag
