/*
 * Checks the JSON view of the settings that the store builds for the page, and the two commands
 * that reply with it. The tests first arrange the fixture, by writing the settings file, changing
 * the known folders or locking a directory, and only then ask for the view. It is derived from
 * that state, and asking can itself create the default folder. The command tests also compare the
 * settings file's exact text, so its formatting is part of what is checked.
 */
#include <gtest/gtest.h>

#include "library/path_text.hpp"
#include "library/settings_commands.hpp"
#include "library_fixture.hpp"

namespace kestrune::library::testing {
namespace {

using SettingsViewTest = LibraryTest;

TEST_F(SettingsViewTest, FreshUserGetsTheDefaultFolderCreatedAndNoSettingsFile) {
    // This call creates the folder, so the checks on the disk have to come after it.
    const auto view = store.settings_view();
    const nlohmann::json expected = {
        {"available", true},         {"defaultFolder", default_folder().string()},
        {"duplicates", "keep_both"}, {"folder", default_folder().string()},
        {"isDefault", true},         {"version", "1.2.3"},
        {"writable", true},
    };
    // Comparing the whole object makes an extra member fail as well as a missing or wrong one.
    EXPECT_EQ(view, expected);
    EXPECT_TRUE(std::filesystem::is_directory(default_folder()));
    EXPECT_TRUE(names_in(default_folder()).empty());  // the write test's probe is gone
    // The values above are defaults; reading them must not save them.
    EXPECT_FALSE(settings_exist());
}

TEST_F(SettingsViewTest, MembersReachThePageInAscendingKeyOrder) {
    const auto text = store.settings_view().dump();
    std::vector<std::size_t> positions;
    // The quotes belong to the search text: "folder" with its opening quote cannot match inside
    // "defaultFolder".
    for (const char* key : {"\"available\"", "\"defaultFolder\"", "\"duplicates\"", "\"folder\"",
                            "\"isDefault\"", "\"version\"", "\"writable\""}) {
        positions.push_back(text.find(key));
        // npos is the largest size_t, so without this check a missing last key would still count
        // as sorted.
        ASSERT_NE(positions.back(), std::string::npos) << key;
    }
    EXPECT_TRUE(std::ranges::is_sorted(positions)) << text;
}

TEST_F(SettingsViewTest, NoDocumentsFolderAndNoChoiceMeansNoFolder) {
    // The default folder lies under the documents folder, so without one there is no default to
    // name.
    folders.documents_ = std::nullopt;
    const auto view = store.settings_view();
    // The view is const, and indexing a const JSON object needs the key to exist: the member must
    // be present as null, not left out.
    EXPECT_EQ(view["defaultFolder"], nullptr);
    EXPECT_EQ(view["folder"], nullptr);
    // True here means that nothing was chosen, not that a default folder exists.
    EXPECT_EQ(view["isDefault"], true);
    EXPECT_EQ(view["available"], false);
    EXPECT_EQ(view["writable"], false);
}

TEST_F(SettingsViewTest, NoDocumentsFolderButAChosenFolderUsesTheChosenOne) {
    const auto chosen = temp.path() / "chosen";
    // The view does not create a chosen folder, so the test has to.
    std::filesystem::create_directories(chosen);
    write_settings(nlohmann::json{{"download_dir", chosen.string()}}.dump());
    folders.documents_ = std::nullopt;
    const auto view = store.settings_view();
    EXPECT_EQ(view["defaultFolder"], nullptr);
    EXPECT_EQ(view["folder"], chosen.string());
    EXPECT_EQ(view["isDefault"], false);
    EXPECT_EQ(view["available"], true);
    EXPECT_EQ(view["writable"], true);
}

TEST_F(SettingsViewTest, AVanishedChosenFolderIsReportedAndNotCreated) {
    const auto chosen = temp.path() / "gone";
    write_settings(nlohmann::json{{"download_dir", chosen.string()}}.dump());
    const auto view = store.settings_view();
    EXPECT_EQ(view["folder"], chosen.string());
    EXPECT_EQ(view["isDefault"], false);
    EXPECT_EQ(view["available"], false);
    EXPECT_EQ(view["writable"], false);
    // A missing default folder is created by the view; a missing chosen one stays missing.
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_FALSE(std::filesystem::exists(default_folder()));  // the default is not used in its place
}

TEST_F(SettingsViewTest, AChosenFolderThatRefusesNewFilesIsAvailableButNotWritable) {
    const auto chosen = temp.path() / "locked";
    std::filesystem::create_directories(chosen);
    write_settings(nlohmann::json{{"download_dir", chosen.string()}}.dump());
    std::string why_not;
    auto locked = LockedFolder::lock(chosen, why_not);
    if (!locked) {
        GTEST_SKIP() << why_not;
    }
    const auto view = store.settings_view();
    // A folder can be available while no file can be created in it, so the two flags are checked
    // apart.
    EXPECT_EQ(view["available"], true);
    EXPECT_EQ(view["writable"], false);
}

TEST_F(SettingsViewTest, DefaultFolderUnderAReadOnlyDocumentsFolderIsAvailableButNotWritable) {
    std::string why_not;
    // Locking the parent is what stops the default folder from being created.
    auto locked = LockedFolder::lock(documents, why_not);
    if (!locked) {
        GTEST_SKIP() << why_not;
    }
    const auto view = store.settings_view();
    EXPECT_EQ(view["isDefault"], true);
    // Still true although the folder does not exist, unlike a vanished chosen folder.
    EXPECT_EQ(view["available"], true);
    EXPECT_EQ(view["writable"], false);
    EXPECT_FALSE(std::filesystem::exists(default_folder()));
}

TEST_F(SettingsViewTest, PathsWithInvalidBytesReachThePageAsValidText) {
    const std::filesystem::path name = name_not_unicode("caf");
    std::string why_not;
    // Some file systems refuse such names; the test then has nothing to work on.
    if (!keeps_file_name(temp.path(), name, why_not)) {
        GTEST_SKIP() << why_not;
    }
    const auto chosen = temp.path() / name;
    std::filesystem::create_directories(chosen);
    ASSERT_TRUE(store.save_settings(nlohmann::json{{"download_dir", path_text(chosen)}}).has_value());
    // The stored text names another folder than the one with the raw byte; it is reported as it is.
    const auto view = store.settings_view();
    EXPECT_EQ(view["folder"], path_text(temp.path() / path_from_text("caf\xEF\xBF\xBD")));
    // The folder with the raw byte exists, but the replaced text names a different one that does
    // not.
    EXPECT_EQ(view["available"], false);
    // By default dump() throws on invalid UTF-8, so one raw byte would cost the page the whole
    // view.
    EXPECT_NO_THROW((void)view.dump());
}

TEST_F(SettingsViewTest, DuplicatesAndVersionComeFromTheSettingsAndTheBuild) {
    write_settings(R"({"duplicates": "reuse_identical"})");
    const auto view = store.settings_view();
    EXPECT_EQ(view["duplicates"], "reuse_identical");
    EXPECT_EQ(view["version"], "1.2.3");
}

// ---- get_settings and set_duplicate_mode ----

using SettingsCommandsTest = LibraryTest;

TEST_F(SettingsCommandsTest, GetSettingsRepliesTheView) {
    // Whichever call runs first creates the default folder, and the view must be the same before
    // and after.
    EXPECT_EQ(get_settings(store).value(), store.settings_view());
}

TEST_F(SettingsCommandsTest, SetDuplicateModeStoresTheModeAndRepliesTheNewView) {
    const auto reply = set_duplicate_mode(store, "reuse_identical");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["duplicates"], "reuse_identical");
    // Only the member that was set is stored, with a two-space indent and no final newline;
    // defaults are not added.
    EXPECT_EQ(settings_on_disk(), "{\n  \"duplicates\": \"reuse_identical\"\n}");
    EXPECT_EQ(store.duplicate_mode(), DuplicateMode::reuse_identical);

    ASSERT_TRUE(set_duplicate_mode(store, "keep_both").has_value());
    // The default mode is written out too, rather than the member being removed.
    EXPECT_EQ(settings_on_disk(), "{\n  \"duplicates\": \"keep_both\"\n}");
}

TEST_F(SettingsCommandsTest, AnUnknownModeIsRefusedAndNothingIsWritten) {
    for (const char* mode : {"reuse_identical ", "KEEP_BOTH", "Keep_both", "", "true"}) {
        const auto reply = set_duplicate_mode(store, mode);
        ASSERT_FALSE(reply.has_value()) << mode;
        EXPECT_EQ(reply.error().message, "Unknown option");
    }
    EXPECT_FALSE(settings_exist());

    // A save would indent this text, so comparing it byte for byte also reveals a rewrite that
    // kept the same values.
    const std::string existing = R"({"duplicates":"reuse_identical","zz":1})";
    write_settings(existing);
    EXPECT_FALSE(set_duplicate_mode(store, "keep_both ").has_value());
    EXPECT_EQ(settings_on_disk(), existing);
}

TEST_F(SettingsCommandsTest, AFailedSaveIsTheReply) {
    // Without this folder there is nowhere to save, so even a valid mode must give the error and
    // not a view.
    folders.roaming_ = std::nullopt;
    const auto reply = set_duplicate_mode(store, "keep_both");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Settings folder not found");
}

}  // namespace
}  // namespace kestrune::library::testing
