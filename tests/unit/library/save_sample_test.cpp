/*
 * Follows a sample from a raw request, with its body and percent-encoded file name header, to the
 * file on disk and the path sent back. Tests go through save(), which joins both steps of the
 * command, or call begin_save_sample themselves to look at the state between the name check and
 * the file work. The store reads its folders and settings while a save runs, so a test has to set
 * these up before that point. Failures are judged by their message and by what is left in the
 * folders.
 */
#include <gtest/gtest.h>

#include "library/path_text.hpp"
#include "library/save_sample.hpp"
#include "library/settings_commands.hpp"
#include "library/store_sample_file.hpp"
#include "library_fixture.hpp"

namespace kestrune::library::testing {
namespace {

class SaveSampleTest : public LibraryTest {
  protected:
    // Without a name the header is left out altogether, which is how a request with no file name
    // arrives.
    static base::RawInput input(std::string_view content, std::optional<std::string> file_name) {
        base::RawInput raw;
        const auto bytes = bytes_of(content);
        // The body needs bytes of its own, because the local buffer is gone once this function
        // returns.
        raw.body = base::Bytes::copy_of(bytes);
        if (file_name) {
            raw.headers.add("X-File-Name", *file_name);
        }
        return raw;
    }
    // Gives one outcome for both steps, so it cannot tell which of them refused. A test that cares
    // about the order has to call begin_save_sample and run the work itself.
    bridge::CommandOutcome save(std::string_view content, std::optional<std::string> file_name) {
        return save_in_two_steps(store, input(content, std::move(file_name)));
    }
};

TEST_F(SaveSampleTest, SavesIntoTheDefaultFolderCreatedOnDemandAndRepliesThePath) {
    const auto reply = save("RIFF....", "My%20Kick.wav");
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply, (default_folder() / "My Kick.wav").string());
    EXPECT_EQ(read_file(default_folder() / "My Kick.wav"), "RIFF....");
    EXPECT_EQ(names_in(default_folder()), std::vector<std::string>{"My Kick.wav"});  // no probe left
    // A save with default settings must not create a settings file as a side effect.
    EXPECT_FALSE(settings_exist());
}

TEST_F(SaveSampleTest, KeepBothRepliesEachFileWritten) {
    // Nothing is set, so the default rule applies: the same bytes under the same name are written
    // again under the next free number.
    for (const char* expected : {"kick.wav", "kick (1).wav", "kick (2).wav"}) {
        EXPECT_EQ(save("x", "kick.wav").value(), (default_folder() / expected).string());
    }
}

TEST_F(SaveSampleTest, ALongNonAsciiNameIsSavedWithEveryNumberedFormFitting) {
    std::string encoded;  // 170 two-byte characters: 340 bytes, too long for a Linux file name
    for (int i = 0; i < 170; ++i) {
        encoded += "%C3%BC";
    }
    std::string kept;
    // 124 characters of two bytes are 248 bytes, and the longest suffix, " (9999)", adds 7, giving
    // 255, the usual Linux limit for one name. With 125 characters the plain name would fit at 250
    // bytes, but its last numbered form would need 257.
    for (int i = 0; i < 124; ++i) {
        kept += "\xC3\xBC";
    }
    EXPECT_EQ(save("x", encoded).value(), path_text(default_folder() / path_from_text(kept)));
    // The name was cut with room for the suffix, so the second save adds " (1)" without shortening
    // the text again.
    EXPECT_EQ(save("x", encoded).value(), path_text(default_folder() / path_from_text(kept + " (1)")));
    // The longest numbered form still fits the system's limit.
    const auto last = default_folder() / path_from_text(numbered_name(kept, kMaxDuplicateNumber));
    write_file(last, "x");
    EXPECT_EQ(read_file(last), "x");
}

TEST_F(SaveSampleTest, TheDuplicateRuleIsReadFromTheSettings) {
    ASSERT_TRUE(set_duplicate_mode(store, "reuse_identical").has_value());
    // The first save writes kick.wav, the second finds the same bytes there and replies that path
    // without a new file, and the third differs and moves on to number 1.
    EXPECT_EQ(save("same", "kick.wav").value(), (default_folder() / "kick.wav").string());
    EXPECT_EQ(save("same", "kick.wav").value(), (default_folder() / "kick.wav").string());
    EXPECT_EQ(save("other", "kick.wav").value(), (default_folder() / "kick (1).wav").string());
    EXPECT_EQ(names_in(default_folder()), (std::vector<std::string>{"kick (1).wav", "kick.wav"}));
}

TEST_F(SaveSampleTest, SavesIntoAnExistingChosenFolder) {
    const auto chosen = temp.path() / "Chosen";
    std::filesystem::create_directories(chosen);
    write_settings(nlohmann::json{{"download_dir", chosen.string()}}.dump());
    // The header decodes to "a/b.wav", and just the last part is kept as the name, so a separator
    // hidden behind percent-encoding cannot lead the save into another folder.
    EXPECT_EQ(save("x", "a%2Fb.wav").value(), (chosen / "b.wav").string());
    EXPECT_FALSE(std::filesystem::exists(default_folder()));
}

// The settings are read when the call arrives (main thread); the file is written later (library worker).
// A change of folder or duplicate rule in between applies to the next save, not to this one.
// The first step runs on the window's thread and touches nothing on the disk; the settings are read by the
// file work on the library worker, which runs the library commands in the order they arrived, so a change of
// the duplicate rule or the folder made before it runs is the one it follows.
TEST_F(SaveSampleTest, TheFileWorkReadsTheSettingsWhenItRuns) {
    const auto chosen = temp.path() / "Chosen";
    std::filesystem::create_directories(chosen);
    write_settings(nlohmann::json{{"download_dir", chosen.string()}}.dump());
    const auto first = input("same", "kick.wav");
    auto work = begin_save_sample(store, first);
    ASSERT_TRUE(work.has_value()) << work.error().message;
    // The first step has succeeded, yet the folder is still empty: it hands back work to run and
    // writes nothing itself.
    EXPECT_TRUE(names_in(chosen).empty());
    EXPECT_EQ((*work)().value(), (chosen / "kick.wav").string());

    const auto second = input("same", "kick.wav");
    auto again = begin_save_sample(store, second);
    ASSERT_TRUE(again.has_value());
    // The rule changes between the two steps. Under the earlier keep_both rule this second save
    // would become "kick (1).wav", so a reply of "kick.wav" shows that the work read the new
    // setting.
    write_settings(
        nlohmann::json{{"download_dir", chosen.string()}, {"duplicates", "reuse_identical"}}.dump());
    EXPECT_EQ((*again)().value(), (chosen / "kick.wav").string());
    EXPECT_EQ(names_in(chosen), std::vector<std::string>{"kick.wav"});
    EXPECT_FALSE(std::filesystem::exists(default_folder()));
}

TEST_F(SaveSampleTest, ANameRefusalComesBeforeAnyFileWorkAndAMissingDocumentsFolderFromIt) {
    // With no name the first step itself fails and there is no work to run.
    const auto unnamed = input("x", std::nullopt);
    const auto refused = begin_save_sample(store, unnamed);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Missing file name");

    fakes::FakeKnownFolders no_documents{std::nullopt, roaming};
    SettingsStore without_documents{no_documents, std::string(kApplicationId), std::string(kVersion)};
    const auto named = input("x", "kick.wav");
    // The name is good, so the first step succeeds even though this store has no Documents folder.
    // That error can appear only when the work runs and looks for the default folder.
    const auto work = begin_save_sample(without_documents, named);
    ASSERT_TRUE(work.has_value());
    const auto lost = (*work)();
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().message, "Documents folder not found");
}

TEST_F(SaveSampleTest, AMissingFileNameWritesNothing) {
    const auto reply = save("x", std::nullopt);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Missing file name");
    // The refusal comes before the default folder would be created, so not even an empty folder is
    // left.
    EXPECT_FALSE(std::filesystem::exists(default_folder()));
}

TEST_F(SaveSampleTest, ANonAsciiHeaderIsAMissingFileName) {
    // These are raw UTF-8 bytes, not percent-encoded ones. Such a header counts as no name at all,
    // whereas the same kind of character sent as "%C3%BC" is accepted.
    const auto reply = save("x", "\xC3\xA9.wav");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Missing file name");
}

TEST_F(SaveSampleTest, AVanishedChosenFolderIsUnavailableWithoutFallingBackToTheDefault) {
    // The setting names a folder that was never created. Unlike the default folder, a chosen one
    // is not made on demand, so neither path may exist afterwards.
    write_settings(nlohmann::json{{"download_dir", (temp.path() / "gone").string()}}.dump());
    const auto reply = save("x", "kick.wav");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "DOWNLOAD_FOLDER_UNAVAILABLE");
    EXPECT_FALSE(std::filesystem::exists(default_folder()));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "gone"));
}

TEST_F(SaveSampleTest, AFolderThatRefusesNewFilesIsUnavailable) {
    std::filesystem::create_directories(default_folder());
    std::string why_not;
    auto locked = LockedFolder::lock(default_folder(), why_not);
    // Where the folder cannot be locked the save would simply succeed, so the test is skipped with
    // the reason.
    if (!locked) {
        GTEST_SKIP() << why_not;
    }
    const auto reply = save("x", "kick.wav");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "DOWNLOAD_FOLDER_UNAVAILABLE");
}

TEST_F(SaveSampleTest, NoDocumentsFolderAndNoChoice) {
    // The store asks for the known folders at each save, so changing the fake after the store was
    // built takes effect here.
    folders.documents_ = std::nullopt;
    const auto reply = save("x", "kick.wav");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Documents folder not found");
}

TEST_F(SaveSampleTest, ADefaultFolderThatCannotBeCreated) {
    // A plain file at the folder's own path makes creating the folder fail. Only the start of the
    // message is compared, as the rest depends on the system.
    write_file(default_folder(), "in the way");
    const auto reply = save("x", "kick.wav");
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().message.starts_with("Couldn't create folder: ")) << reply.error().message;
}

TEST_F(SaveSampleTest, AFailedWriteIsReportedAndLeavesNoPartialFile) {
    std::string why_not;
    auto limit = FileSizeLimit::cap(1000, why_not);
    if (!limit) {
        GTEST_SKIP() << why_not;
    }
    // 5000 bytes against a cap of 1000 makes the write fail after the file has been created, which
    // is the case where a partial file could remain.
    const auto reply = save(std::string(5000, 'x'), "kick.wav");
    // Lifted before the checks, so the cap affects nothing but the save.
    limit.reset();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Couldn't save file: File too large");
    EXPECT_TRUE(names_in(default_folder()).empty());
}

TEST_F(SaveSampleTest, APathWithInvalidBytesIsRepliedAsValidText) {
    const std::filesystem::path name = name_not_unicode("Docs");  // a folder name that is not Unicode
    std::string why_not;
    if (!keeps_file_name(temp.path(), name, why_not)) {
        GTEST_SKIP() << why_not;
    }
    folders.documents_ = temp.path() / name;
    const auto reply = save("x", "k.wav");
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    // The reply carries the replacement character U+FFFD where the folder name has invalid bytes,
    // while the file itself lies under the real, unchanged name. The replied path is therefore
    // text to show and may not open the file.
    EXPECT_EQ(*reply, path_text(temp.path() / path_from_text("Docs\xEF\xBF\xBD") / "KESTRUNE" / "k.wav"));
    EXPECT_TRUE(std::filesystem::exists(*folders.documents_ / "KESTRUNE" / "k.wav"));
    // The JSON library throws when it serialises a string that is not valid UTF-8, so an
    // unconverted path would fail only here, when the reply is sent.
    EXPECT_NO_THROW((void)reply->dump());
}

}  // namespace
}  // namespace kestrune::library::testing
