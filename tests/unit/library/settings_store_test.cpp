#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <ostream>

#include "library/settings_commands.hpp"
#include "library/write_probe.hpp"
#include "library_fixture.hpp"

namespace kestrune::library::testing {
namespace {

using SettingsStoreTest = LibraryTest;

TEST_F(SettingsStoreTest, SettingsFileLivesUnderTheApplicationIdInRoamingData) {
    // The folder name is spelled out here, so a change of the application id, which would leave
    // existing settings behind, makes this test fail.
    EXPECT_EQ(store.settings_file(), roaming / "com.example.kestrune" / "settings.json");
}

TEST_F(SettingsStoreTest, MissingFileReadsAsEmptySettings) {
    EXPECT_EQ(store.load_settings(), nlohmann::json::object());
    EXPECT_EQ(store.chosen_folder(), std::nullopt);
    EXPECT_EQ(store.duplicate_mode(), DuplicateMode::keep_both);
}

TEST_F(SettingsStoreTest, NoRoamingFolderReadsAsEmptyAndCannotSave) {
    // Reading and saving treat the lost folder differently: a load falls back to empty settings,
    // but a save has to report that nothing was stored.
    folders.roaming_ = std::nullopt;
    EXPECT_EQ(store.load_settings(), nlohmann::json::object());
    const auto saved = store.save_settings(nlohmann::json{{"duplicates", "keep_both"}});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, "Settings folder not found");
}

TEST_F(SettingsStoreTest, AFolderInPlaceOfTheSettingsFileReadsAsEmpty) {
    // This makes settings.json itself a folder, so the path exists but can't be read as a file.
    std::filesystem::create_directories(settings_path());
    EXPECT_EQ(store.load_settings(), nlohmann::json::object());
}

// Files that are not a usable settings object read as empty; the next change then leaves only its member.
class UnusableSettingsFileTest : public LibraryTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnusableSettingsFileTest, ReadsAsEmptyAndIsReplacedByTheNextChange) {
    write_settings(GetParam());
    EXPECT_EQ(store.load_settings(), nlohmann::json::object());
    // The change starts from what load_settings returned. As that was an empty object, the old
    // text disappears and only the new member is written.
    ASSERT_TRUE(set_duplicate_mode(store, "reuse_identical").has_value());
    EXPECT_EQ(settings_on_disk(), "{\n  \"duplicates\": \"reuse_identical\"\n}");
}

// The variants cover valid JSON that is not an object, a byte-order mark before an object, text
// cut off early, text after the object, and invalid UTF-8 (C3 must be followed by a continuation
// byte, and 28 is not one).
INSTANTIATE_TEST_SUITE_P(Variants, UnusableSettingsFileTest,
                         ::testing::Values("[\"download_dir\"]", "17", "null", "\"text\"", "true", "",
                                           "\xEF\xBB\xBF{\"download_dir\":\"/x\"}", "{\"download_dir\":",
                                           "{\"a\":1} trailing", "{\"a\":\"\xC3\x28\"}"));

TEST_F(SettingsStoreTest, ObjectMembersAreReadBack) {
    write_settings(R"({"download_dir": "/music/samples", "duplicates": "reuse_identical", "x": [1]})");
    EXPECT_EQ(store.chosen_folder(), std::filesystem::path("/music/samples"));
    EXPECT_EQ(store.duplicate_mode(), DuplicateMode::reuse_identical);
}

TEST_F(SettingsStoreTest, ChosenFolderMustBeANonEmptyString) {
    // A value of the wrong type must read as no choice and not throw, since users can edit the
    // file by hand.
    for (const char* text : {R"({"download_dir": ""})", R"({"download_dir": 7})", R"({"download_dir": null})",
                             R"({"download_dir": ["/x"]})", R"({"download_dir": {"p": "/x"}})"}) {
        write_settings(text);
        EXPECT_EQ(store.chosen_folder(), std::nullopt) << text;
    }
}

TEST_F(SettingsStoreTest, OnlyTheExactReuseTextSelectsReuse) {
    // The comparison is exact, so a different case, a trailing space or a boolean all fall back to
    // keep_both, the rule that never drops a file in favour of an existing one.
    for (const char* text : {R"({"duplicates": "REUSE_IDENTICAL"})", R"({"duplicates": true})",
                             R"({"duplicates": "reuse_identical "})", R"({"duplicates": "keep_both"})"}) {
        write_settings(text);
        EXPECT_EQ(store.duplicate_mode(), DuplicateMode::keep_both) << text;
        // The command reports the rule in force and not the stored text: "REUSE_IDENTICAL" on disk
        // is still answered with "keep_both".
        EXPECT_EQ(get_settings(store).value()["duplicates"], "keep_both") << text;
    }
}

TEST_F(SettingsStoreTest, UnknownMembersAndANonStringDownloadDirSurviveAChangeInKeyOrder) {
    write_settings(R"({"zeta": {"deep": [1, 2.5, "\u00fc"]}, "download_dir": 12, "Alpha": false})");
    ASSERT_TRUE(set_duplicate_mode(store, "keep_both").has_value());
    EXPECT_EQ(settings_on_disk(),
              "{\n"
              "  \"Alpha\": false,\n"
              "  \"download_dir\": 12,\n"
              "  \"duplicates\": \"keep_both\",\n"
              "  \"zeta\": {\n"
              "    \"deep\": [\n"
              "      1,\n"
              "      2.5,\n"
              "      \"\xC3\xBC\"\n"
              "    ]\n"
              "  }\n"
              "}");
}

TEST_F(SettingsStoreTest, SaveCreatesTheMissingFolders) {
    ASSERT_TRUE(store.save_settings(nlohmann::json::object()).has_value());
    EXPECT_EQ(settings_on_disk(), "{}");
}

TEST_F(SettingsStoreTest, SaveReportsAFolderThatCannotBeCreated) {
    // A regular file at the roaming path stops the folders below it from being created.
    write_file(roaming, "a file where the roaming folder should be");
    const auto saved = store.save_settings(nlohmann::json::object());
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().message.starts_with("Couldn't save settings: ")) << saved.error().message;
}

TEST_F(SettingsStoreTest, DefaultLibraryFolderIsDocumentsKestruneAndIsNotCreated) {
    // Asking for the folder only works out its path, so merely looking at the settings leaves no
    // KESTRUNE folder in Documents.
    EXPECT_EQ(store.default_library_folder().value(), documents / "KESTRUNE");
    EXPECT_FALSE(std::filesystem::exists(documents / "KESTRUNE"));
    folders.documents_ = std::nullopt;
    const auto missing = store.default_library_folder();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "Documents folder not found");
}

// ---- crash-safe writing ----

TEST_F(SettingsStoreTest, AFailedWriteKeepsTheOldFileWholeAndLeavesNoTemporaryFile) {
    // Writing in place would have cut the old file to zero length before the write failed.
    const std::string old_text = R"({"download_dir": "/music", "duplicates": "reuse_identical"})";
    write_settings(old_text);
    // Loaded before the cap is set. The added note alone is 4096 bytes, so the new text can't fit
    // in 1024, while the old text is far below that.
    nlohmann::json big = store.load_settings();
    big["note"] = std::string(4096, 'x');
    std::string why_not;
    auto limit = FileSizeLimit::cap(1024, why_not);
    if (!limit) {
        GTEST_SKIP() << why_not;
    }
    const auto saved = store.save_settings(big);
    // Lifted before the checks, so that they and the test output run without the cap.
    limit.reset();
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, "Couldn't save settings: File too large");
    EXPECT_EQ(settings_on_disk(), old_text);
    // The listing would also show a temporary file under whatever name it was given.
    EXPECT_EQ(names_in(settings_path().parent_path()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(store.duplicate_mode(), DuplicateMode::reuse_identical);
}

TEST_F(SettingsStoreTest, AFailedRenameRemovesTheTemporaryFile) {
    // The settings path becomes a folder with something in it. The new text can be written beside
    // it, but the final rename over it fails, which is the step under test.
    std::filesystem::create_directories(settings_path() /
                                        "blocker");  // a non-empty folder cannot be replaced
    const auto saved = store.save_settings(nlohmann::json{{"duplicates", "keep_both"}});
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().message.starts_with("Couldn't save settings: ")) << saved.error().message;
    // The one entry is the blocking folder itself; the temporary file must be gone.
    EXPECT_EQ(names_in(settings_path().parent_path()), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsStoreTest, ASuccessfulSaveReplacesTheFileAndLeavesNothingElse) {
    // The old file is valid but 10002 bytes long, much longer than the new text, so anything left
    // of it after the save would show up in the comparison.
    write_settings(std::string(10000, ' ') + "{}");
    ASSERT_TRUE(store.save_settings(nlohmann::json{{"duplicates", "keep_both"}}).has_value());
    EXPECT_EQ(settings_on_disk(), "{\n  \"duplicates\": \"keep_both\"\n}");
    EXPECT_EQ(names_in(settings_path().parent_path()), std::vector<std::string>{"settings.json"});
}

#ifdef _WIN32
// Another program holds the settings file open without sharing its deletion (an editor, a sync client, a
// virus checker): the save fails with a sentence that says so and leaves the file as it was, with nothing
// beside it.
TEST_F(SettingsStoreTest, ASettingsFileHeldOpenElsewhereStaysWholeAndTheSaveSaysWhy) {
    const std::string old_text = R"({"duplicates": "reuse_identical"})";
    write_settings(old_text);
    // FILE_SHARE_DELETE is left out on purpose: Windows then refuses to replace or delete the file
    // while this handle is open, though others may still read and write it.
    const HANDLE other =
        CreateFileW(settings_path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    const auto saved = store.save_settings(nlohmann::json{{"duplicates", "keep_both"}});
    // Closed before the assertions, because a failing ASSERT returns at once and would leave the
    // file locked for the cleanup.
    CloseHandle(other);

    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().message.starts_with("Couldn't save settings: ")) << saved.error().message;
    // Something must follow the prefix, so an empty system message does not pass as a reason.
    EXPECT_GT(saved.error().message.size(), std::string_view("Couldn't save settings: ").size());
    EXPECT_EQ(settings_on_disk(), old_text);
    EXPECT_EQ(names_in(settings_path().parent_path()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(store.duplicate_mode(), DuplicateMode::reuse_identical);
    // Once the other program lets go, the same save goes through.
    EXPECT_TRUE(store.save_settings(nlohmann::json{{"duplicates", "keep_both"}}).has_value());
    EXPECT_EQ(store.duplicate_mode(), DuplicateMode::keep_both);
}
#endif

// ---- the write test ----

TEST_F(SettingsStoreTest, WriteTestPassesOnAWritableFolderAndLeavesNoProbe) {
    EXPECT_TRUE(store.can_write_folder(documents));
    EXPECT_TRUE(can_write_folder_with_named_probe(documents));
    EXPECT_TRUE(names_in(documents).empty());
}

#ifndef _WIN32
// The write test names its probe the way a save names a sample, then removes it: nothing is left, and the
// folder's entries did change (the probe really was named, which is what a save needs to be able to do).
TEST_F(SettingsStoreTest, WriteTestNamesItsProbeAsASaveWouldAndLeavesNothing) {
    const auto long_ago = std::filesystem::last_write_time(documents) - std::chrono::hours(24);
    std::filesystem::last_write_time(documents, long_ago);
    const auto before = names_in(documents);
    EXPECT_TRUE(store.can_write_folder(documents));
    EXPECT_EQ(names_in(documents), before);
    EXPECT_NE(std::filesystem::last_write_time(documents), long_ago) << "the probe was never named";
}
#endif

// Things that can sit at the probe's name, planted by an unpacked archive or a shared folder. The probe must
// never open them (a FIFO would block the write for ever, a link would empty the file it points to) and
// must leave each exactly as it was.
enum class Planted { link_to_user_file, dangling_link, fifo, regular_file, hard_link_to_user_file };

// The label serves both as the printed row and, through test_name, as part of the test's name, so
// labels must stay distinct.
struct PlantedCase {
    const char* label;
    Planted planted;
};

// Rows print as their labels in test output.
void PrintTo(const PlantedCase& row, std::ostream* out) {
    *out << row.label;
}

class WriteTestPlantedProbeTest : public LibraryTest, public ::testing::WithParamInterface<PlantedCase> {
  protected:
    // The user's file has to exist before anything is planted, because a hard link needs its
    // target. A skip in here also keeps the test body from running.
    void SetUp() override {
        std::filesystem::create_directories(elsewhere);
        write_file(user_file, "the user's own file");
        std::string why_not;
        switch (GetParam().planted) {
            case Planted::link_to_user_file:
                if (!create_link(user_file, probe, why_not)) {
                    GTEST_SKIP() << why_not;
                }
                break;
            case Planted::dangling_link:
                // The target is absent on purpose: a probe that created its file through the link
                // would bring "not-there-yet" into being, which the later check looks for.
                if (!create_link(elsewhere / "not-there-yet", probe, why_not)) {
                    GTEST_SKIP() << why_not;
                }
                break;
            case Planted::fifo:
#ifdef _WIN32
                GTEST_SKIP() << "Windows has no FIFO in a folder (its named pipes live apart from files)";
#else
                ASSERT_EQ(::mkfifo(probe.c_str(), 0600), 0);
#endif
                break;
            case Planted::regular_file:
                write_file(probe, "left over");
                break;
            case Planted::hard_link_to_user_file:
                // Both names now stand for one file, so writing through the probe's name would
                // change the user's file with no link to notice.
                std::filesystem::create_hard_link(user_file, probe);
                break;
        }
        // symlink_status looks at the link and not at its target; a dangling link would otherwise
        // be recorded as not found.
        planted_type = std::filesystem::symlink_status(probe).type();
    }

    // Runs the write test off this thread, so a probe that blocks fails the test instead of hanging it. The
    // named form is the one that meets the planted things; it is what runs where the folder's file system
    // has no unnamed files, and on Windows.
    enum class Form { as_the_store_runs_it, named_probe };
    // Returns the write test's answer, or std::nullopt if it was still blocked after ten seconds.
    // Callers compare with an optional holding true or false, so a blocked probe fails either way.
    std::optional<bool> write_test_within_seconds(const std::filesystem::path& folder,
                                                  Form form = Form::as_the_store_runs_it) {
        // std::launch::async forces a separate thread. A deferred task would not start until get()
        // or wait(), and the time limit would mean nothing.
        auto answer = std::async(std::launch::async, [this, folder, form] {
            return form == Form::named_probe ? can_write_folder_with_named_probe(folder)
                                             : store.can_write_folder(folder);
        });
        if (answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
            return answer.get();
        }
#ifndef _WIN32
        // Release a writer stuck on the FIFO so the test can end.
        const int reader = ::open(probe.c_str(), O_RDONLY | O_NONBLOCK);
        // Opening the FIFO for reading lets a blocked writer go on. The reader stays open until
        // the task has ended, and the wait is needed because the task uses this fixture's members.
        answer.wait();
        if (reader >= 0) {
            ::close(reader);
        }
#endif
        return std::nullopt;
    }

    // Each check catches a different harm: the planted entry replaced, the user's file emptied or
    // overwritten, or a file created through the dangling link.
    void expect_planted_thing_untouched() const {
        EXPECT_EQ(std::filesystem::symlink_status(probe).type(), planted_type);
        EXPECT_EQ(read_file(user_file), "the user's own file");
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "not-there-yet"));
        if (GetParam().planted == Planted::regular_file) {
            EXPECT_EQ(read_file(probe), "left over");
        }
        // No spare probe is left behind either.
        EXPECT_EQ(names_in(documents), std::vector<std::string>{".kestrune-write-test"});
    }

    // The initialisers run in declaration order, so elsewhere must stay above user_file, which is
    // built from it.
    std::filesystem::path elsewhere = temp.path() / "elsewhere";
    std::filesystem::path user_file = elsewhere / "song.wav";
    // This must be the name the named probe tries first. With another name the planted things
    // would never be met and the tests would prove nothing.
    std::filesystem::path probe = documents / ".kestrune-write-test";
    std::filesystem::file_type planted_type = std::filesystem::file_type::none;
};

TEST_P(WriteTestPlantedProbeTest, AWritableFolderPassesAndThePlantedThingStaysAsItWas) {
    EXPECT_EQ(write_test_within_seconds(documents), std::optional<bool>(true));
    expect_planted_thing_untouched();
}

TEST_P(WriteTestPlantedProbeTest, AFolderThatRefusesNewFilesFailsWhateverThePlantedThingLeadsTo) {
    std::string why_not;
    auto locked = LockedFolder::lock(documents, why_not);
    if (!locked) {
        GTEST_SKIP() << why_not;
    }
    // A link here leads to a place that is still writable, so a probe that followed it would
    // answer true for a folder that refuses new files.
    EXPECT_EQ(write_test_within_seconds(documents), std::optional<bool>(false));
    EXPECT_EQ(write_test_within_seconds(documents, Form::named_probe), std::optional<bool>(false));
    expect_planted_thing_untouched();
}

TEST_P(WriteTestPlantedProbeTest, TheNamedProbeTakesASpareNameAndLeavesThePlantedThingAsItWas) {
    // The planted entry occupies the first name, so success means the probe went on to a free name
    // and removed its own file afterwards.
    EXPECT_EQ(write_test_within_seconds(documents, Form::named_probe), std::optional<bool>(true));
    expect_planted_thing_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteTestPlantedProbeTest,
    ::testing::Values(PlantedCase{"link to a user file", Planted::link_to_user_file},
                      PlantedCase{"dangling link", Planted::dangling_link},
                      PlantedCase{"FIFO", Planted::fifo}, PlantedCase{"regular file", Planted::regular_file},
                      PlantedCase{"hard link to a user file", Planted::hard_link_to_user_file}),
    [](const auto& param_info) { return test_name(param_info.param.label); });

TEST_F(SettingsStoreTest, WriteTestFailsWithoutWritingWhenThereIsNoFolder) {
    // The write test must not create the folder it is asked about; that would turn a vanished
    // folder into a usable one.
    EXPECT_FALSE(store.can_write_folder(documents / "missing"));
    EXPECT_FALSE(can_write_folder_with_named_probe(documents / "missing"));
    EXPECT_FALSE(std::filesystem::exists(documents / "missing"));
    // A regular file is no folder either, and it must come through both forms without a probe
    // beside it.
    write_file(documents / "file", "x");
    EXPECT_FALSE(store.can_write_folder(documents / "file"));
    EXPECT_FALSE(can_write_folder_with_named_probe(documents / "file"));
    EXPECT_EQ(names_in(documents), std::vector<std::string>{"file"});
}

TEST_F(SettingsStoreTest, WriteTestFailsOnAFolderThatRefusesNewFiles) {
    std::string why_not;
    auto locked = LockedFolder::lock(documents, why_not);
    if (!locked) {
        GTEST_SKIP() << why_not;
    }
    EXPECT_FALSE(store.can_write_folder(documents));
}

// The window's thread touches no file: the fake shell's main thread, like a backend's, reports any file
// operation reached from it, and the report fails the test (here on purpose).
TEST_F(SettingsStoreTest, AFileOperationOnTheFakeMainThreadFailsTheTest) {
    fakes::FakeShell shell;
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(shell.on_main([&] { (void)store.load_settings(); }),
                                           "the main thread touched the file system (read the settings)");
    (void)store.load_settings();  // elsewhere it is allowed
}

}  // namespace
}  // namespace kestrune::library::testing
