/*
 * Checks choosing, resetting, opening and resolving the download folder, with fakes standing in
 * for the shell, the picker and the opener while folders and the settings file live on disk. A
 * choose test first creates its folders and queues the picker's answer. It then reads the start
 * folder, runs the command on the fake shell's main thread and asks the probe for the outcome,
 * which runs the finish that tests and stores the choice. The reset, open and resolve tests call
 * their function directly and compare the reply with what is left on disk.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "fakes/completion_probe.hpp"
#include "library/folder_commands.hpp"
#include "library/library_folder.hpp"
#include "library/path_text.hpp"
#include "library_fixture.hpp"

namespace kestrune::library::testing {
namespace {

// Records the thread each pick runs on and can keep or drop the answer instead of giving it.
class RecordingPicker : public platform::FolderPicker {
  public:
    enum class Mode { answer, drop };
    void pick_folder(platform::FolderPickRequest request,
                     std::function<void(platform::FolderPickResult)> done) override {
        // Noted before the mode is looked at, so a dropped pick records its thread too.
        thread = std::this_thread::get_id();
        if (mode == Mode::drop) {
            // Clearing the function destroys what it captured, including its hold on the
            // completion, so the probe can end with no outcome.
            done = nullptr;  // the picker went away without an answer
            return;
        }
        inner.pick_folder(std::move(request), std::move(done));
    }
    // Holds the queued answer and the requests that got through. A dropped pick never reaches it,
    // so requests() does not show that one.
    fakes::FakeFolderPicker inner;
    Mode mode = Mode::answer;
    std::thread::id thread;
};

class ChooseFolderTest : public LibraryTest {
  protected:
    // Members are initialised before this body runs, so the window already exists when the shell
    // is given it.
    ChooseFolderTest() { shell.add_window(window); }

    // The start on the main thread, as the task road runs it right after the page check, then the finish it
    // hands on, here, off the main thread; nullopt when the picker let its answer go.
    std::optional<bridge::CommandOutcome> try_choose() {
        fakes::CompletionProbe probe;
        const auto start_folder = picker_start_folder(store);  // read off the main thread, before the visit
        // Capturing by reference works because on_main returns only once the lambda has run; the
        // main-thread test below gets a value back from it the same way.
        shell.on_main(
            [&] { choose_download_folder(store, picker, window, start_folder, probe.completion()); });
        // Asking for the outcome runs the finish. Until this call nothing has been written to the
        // settings.
        return probe.outcome();
    }
    // For tests that expect an answer. A missing one is recorded with ADD_FAILURE, since the
    // ASSERT macros cannot be used in a function that returns a value, and an error is returned so
    // that callers still have an outcome to inspect.
    bridge::CommandOutcome choose() {
        auto outcome = try_choose();
        if (!outcome) {
            ADD_FAILURE() << "the picker's completion went away uncalled";
            return base::fail("no outcome");
        }
        return std::move(*outcome);
    }
    // Call this before choose(): the picker replies from what is queued here.
    void answer(platform::FolderPickResult result) { picker.inner.answer(std::move(result)); }
    std::vector<platform::FolderPickRequest> requests() const { return picker.inner.requests(); }

    fakes::FakeShell shell;
    std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>("main");
    RecordingPicker picker;
};

TEST_F(ChooseFolderTest, APickedFolderIsStoredAndTheNewViewReplied) {
    const auto picked = temp.path() / "Samples";
    std::filesystem::create_directories(picked);
    answer(platform::FolderPicked{picked});

    const auto reply = choose();
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ((*reply)["folder"], picked.string());
    EXPECT_EQ((*reply)["isDefault"], false);
    EXPECT_EQ((*reply)["writable"], true);
    // The whole text is compared, so the two-space indent and the missing final newline count. The
    // path goes through path_text and dump() so that its escaping matches the file's.
    EXPECT_EQ(settings_on_disk(),
              "{\n  \"download_dir\": " + nlohmann::json(path_text(picked)).dump() + "\n}");
    // The write test must leave nothing behind in the user's folder.
    EXPECT_TRUE(names_in(picked).empty());
}

TEST_F(ChooseFolderTest, ThePickerRunsOnTheMainThreadWithTitleParentAndDefaultStart) {
    // Cancelling is enough here, as the request is recorded whatever the answer is.
    answer(platform::FolderPickCancelled{});
    ASSERT_TRUE(choose().has_value());

    const auto main_thread = shell.on_main([] { return std::this_thread::get_id(); });
    EXPECT_EQ(picker.thread, main_thread);
    // An ASSERT, because indexing an empty list below would be undefined behaviour.
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].title, "Choose your KESTRUNE download folder");
    EXPECT_EQ(requests()[0].parent, window);
    EXPECT_EQ(requests()[0].start_folder, default_folder());  // whether it exists or not
}

// No answer is queued: the fake's own reply counts as success, and only the start folder matters
// here.
TEST_F(ChooseFolderTest, ThePickerStartsInAnExistingChosenFolder) {
    const auto chosen = temp.path() / "Chosen";
    std::filesystem::create_directories(chosen);
    write_settings(nlohmann::json{{"download_dir", chosen.string()}}.dump());
    ASSERT_TRUE(choose().has_value());
    EXPECT_EQ(requests().at(0).start_folder, chosen);
}

// The stored path is never created, so the start folder falls back to the default although the
// setting still names the other one.
TEST_F(ChooseFolderTest, AVanishedChosenFolderStartsThePickerInTheDefault) {
    write_settings(nlohmann::json{{"download_dir", (temp.path() / "gone").string()}}.dump());
    ASSERT_TRUE(choose().has_value());
    EXPECT_EQ(requests().at(0).start_folder, default_folder());
}

TEST_F(ChooseFolderTest, WithNeitherFolderThePickerStartsWhereItLikes) {
    // Without a documents folder there is no default, and no choice is stored either, so the
    // request carries no start folder.
    folders.documents_ = std::nullopt;
    ASSERT_TRUE(choose().has_value());
    EXPECT_EQ(requests().at(0).start_folder, std::nullopt);
}

TEST_F(ChooseFolderTest, CancellingRepliesNullAndDoesNotEvenCreateTheSettingsFile) {
    answer(platform::FolderPickCancelled{});
    const auto reply = choose();
    ASSERT_TRUE(reply.has_value());
    // Cancelling is a success whose value is JSON null, which keeps it apart from the error
    // replies below.
    EXPECT_EQ(*reply, nullptr);
    EXPECT_FALSE(settings_exist());
    // Not even the folder that would hold the settings file is made.
    EXPECT_FALSE(std::filesystem::exists(roaming));
}

TEST_F(ChooseFolderTest, ALocationThatIsNotALocalFolderIsRefused) {
    write_settings(R"({"download_dir":"/before"})");
    answer(platform::FolderNotLocal{});
    const auto reply = choose();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "That location isn't a folder on this PC");
    // A save writes indented text, so finding the compact original shows that the file was not
    // rewritten at all.
    EXPECT_EQ(settings_on_disk(), R"({"download_dir":"/before"})");
}

TEST_F(ChooseFolderTest, AFolderThatRefusesNewFilesIsRefusedAndNothingChanges) {
    const auto picked = temp.path() / "ReadOnly";
    std::filesystem::create_directories(picked);
    std::string why_not;
    // The folder must exist before it is locked, and the guard stays in scope while choose() runs.
    // Where locking does not work the test is skipped with the reason.
    auto locked = LockedFolder::lock(picked, why_not);
    if (!locked) {
        GTEST_SKIP() << why_not;
    }
    answer(platform::FolderPicked{picked});
    const auto reply = choose();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "KESTRUNE can't save files in that folder. Choose another one.");
    EXPECT_FALSE(settings_exist());
}

TEST_F(ChooseFolderTest, APickedPathThatIsNoFolderFailsTheWriteTest) {
    answer(platform::FolderPicked{temp.path() / "missing"});
    const auto reply = choose();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "KESTRUNE can't save files in that folder. Choose another one.");
    EXPECT_FALSE(settings_exist());
}

TEST_F(ChooseFolderTest, PickingTheDefaultFolderForgetsTheChoiceEvenWhenSpelledDifferently) {
    std::filesystem::create_directories(default_folder());
    write_settings(R"({"download_dir":"/elsewhere","other":1})");
    // Appending an empty component adds a trailing separator, so the path ends in "/./KESTRUNE/"
    // and equals the default only once it is normalised.
    answer(platform::FolderPicked{documents / "." / "KESTRUNE" / ""});
    const auto reply = choose();
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ((*reply)["isDefault"], true);
    // The key is removed, not set to the default's path, and the unrelated "other" entry survives.
    EXPECT_EQ(settings_on_disk(), "{\n  \"other\": 1\n}");
}

TEST_F(ChooseFolderTest, AFolderBesideTheDefaultWithASimilarNameIsStored) {
    // The default's full path is a prefix of this one, so a comparison by leading text would
    // wrongly forget the choice.
    const auto picked = documents / "KESTRUNE2";
    std::filesystem::create_directories(picked);
    answer(platform::FolderPicked{picked});
    ASSERT_TRUE(choose().has_value());
    EXPECT_EQ(store.chosen_folder(), picked);
}

// The call's reply is then the road's text for a picker that closed without an answer (see the task
// workers' tests).
TEST_F(ChooseFolderTest, APickerThatDropsItsAnswerLetsTheCompletionGoUncalled) {
    write_settings(R"({"download_dir":"/before"})");
    picker.mode = RecordingPicker::Mode::drop;
    EXPECT_FALSE(try_choose().has_value());
    EXPECT_EQ(settings_on_disk(), R"({"download_dir":"/before"})");
}

// The start folder is read before the main thread's visit, the write test and the settings write by the
// finish, off the main thread: the main thread touches no file.
TEST_F(ChooseFolderTest, TheChoiceIsTestedAndStoredByTheFinishNotOnTheMainThread) {
    const auto picked = temp.path() / "Samples";
    std::filesystem::create_directories(picked);
    answer(platform::FolderPicked{picked});
    // The steps of try_choose() are spelled out because the checks belong between the main
    // thread's visit and the finish.
    fakes::CompletionProbe probe;
    const auto start_folder = picker_start_folder(store);  // read off the main thread, before the visit
    shell.on_main([&] { choose_download_folder(store, picker, window, start_folder, probe.completion()); });
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_FALSE(settings_exist());

    const auto reply = probe.outcome();
    // Two layers: the outer one says that an answer came at all, the inner one whether the command
    // succeeded.
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(reply->has_value()) << reply->error().message;
    EXPECT_EQ(store.chosen_folder(), picked);
}

TEST_F(ChooseFolderTest, AFailedSaveIsTheReplyAndTheChoiceStaysAsItWas) {
    const auto picked = temp.path() / "Samples";
    std::filesystem::create_directories(picked);
    answer(platform::FolderPicked{picked});
    // The picked folder exists and takes files, so the error can only come from saving the
    // settings.
    folders.roaming_ = std::nullopt;
    const auto reply = choose();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Settings folder not found");
}

// ---- reset_download_folder ----

using ResetFolderTest = LibraryTest;

TEST_F(ResetFolderTest, WithoutASettingsFileItWritesAnEmptyObject) {
    const auto reply = reset_download_folder(store);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["isDefault"], true);
    // Unlike a cancelled pick, a reset writes the file even when there was nothing to forget.
    EXPECT_EQ(settings_on_disk(), "{}");
}

TEST_F(ResetFolderTest, ForgetsTheChoiceAndKeepsEverythingElse) {
    write_settings(R"({"download_dir":"/x","duplicates":"reuse_identical"})");
    const auto reply = reset_download_folder(store);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["folder"], default_folder().string());
    EXPECT_EQ(settings_on_disk(), "{\n  \"duplicates\": \"reuse_identical\"\n}");
}

TEST_F(ResetFolderTest, AFailedSaveIsTheReply) {
    // With no place for the settings, the reset reports the save's error instead of a view of the
    // folder.
    folders.roaming_ = std::nullopt;
    const auto reply = reset_download_folder(store);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Settings folder not found");
}

// ---- open_library_folder and resolve_library_folder ----

class OpenFolderTest : public LibraryTest {
  protected:
    fakes::FakeShell shell;
};

TEST_F(OpenFolderTest, OnAFreshSystemTheDefaultFolderIsCreatedOpenedAndReplied) {
    fakes::FakeOpener opener;
    const auto reply = open_library_folder(store, opener, shell);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply, default_folder().string());
    EXPECT_TRUE(std::filesystem::is_directory(default_folder()));
    EXPECT_EQ(opener.folders(), std::vector<std::filesystem::path>{default_folder()});
}

// Opening does not fall back to the default as the picker's start folder does: a chosen folder
// that is gone is an error, and the default is not created in its place.
TEST_F(OpenFolderTest, AVanishedChosenFolderIsUnavailableAndNothingIsOpened) {
    write_settings(nlohmann::json{{"download_dir", (temp.path() / "gone").string()}}.dump());
    fakes::FakeOpener opener;
    const auto reply = open_library_folder(store, opener, shell);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "DOWNLOAD_FOLDER_UNAVAILABLE");
    EXPECT_TRUE(opener.folders().empty());
    EXPECT_FALSE(std::filesystem::exists(default_folder()));
}

TEST_F(OpenFolderTest, TheOpenersFailureTextIsTheReplyUnchanged) {
    fakes::FakeOpener opener;
    opener.fail_with("Operation not supported");
    const auto reply = open_library_folder(store, opener, shell);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Operation not supported");
}

TEST_F(OpenFolderTest, ResolveReportsAMissingDocumentsFolder) {
    folders.documents_ = std::nullopt;
    const auto folder = resolve_library_folder(store);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message, "Documents folder not found");
}

TEST_F(OpenFolderTest, ResolveReportsADefaultFolderThatCannotBeCreated) {
    // A regular file occupies the default folder's path, so creating the directory fails. Only the
    // start of the message is compared, because the rest depends on the system's error text.
    write_file(default_folder(), "a file in the way");
    const auto folder = resolve_library_folder(store);
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().message.starts_with("Couldn't create folder: ")) << folder.error().message;
}

TEST_F(OpenFolderTest, ResolveUsesAnExistingChosenFolder) {
    const auto chosen = temp.path() / "Chosen";
    std::filesystem::create_directories(chosen);
    write_settings(nlohmann::json{{"download_dir", chosen.string()}}.dump());
    EXPECT_EQ(resolve_library_folder(store).value(), chosen);
    // A usable choice is returned as it is, without creating the default on the way.
    EXPECT_FALSE(std::filesystem::exists(default_folder()));
}

struct SameFolderCase {
    const char* a;
    const char* b;
    bool same;
};

class SameFolderTest : public ::testing::TestWithParam<SameFolderCase> {};

TEST_P(SameFolderTest, ComparesComponentsNotRawText) {
    EXPECT_EQ(same_folder(GetParam().a, GetParam().b), GetParam().same)
        << GetParam().a << " vs " << GetParam().b;
}

// The cases cover a trailing slash, a doubled slash and dot components: in "/d/./x/../KESTRUNE"
// the "." drops out and "x/.." cancels, leaving "/d/KESTRUNE". A longer name, a different letter
// case and the parent folder must each compare as different. The test creates none of these
// folders, so the results must follow from the path text.
INSTANTIATE_TEST_SUITE_P(Table, SameFolderTest,
                         ::testing::Values(SameFolderCase{"/d/KESTRUNE", "/d/KESTRUNE", true},
                                           SameFolderCase{"/d/KESTRUNE/", "/d/KESTRUNE", true},
                                           SameFolderCase{"/d//KESTRUNE", "/d/KESTRUNE", true},
                                           SameFolderCase{"/d/./x/../KESTRUNE", "/d/KESTRUNE", true},
                                           SameFolderCase{"/d/KESTRUNE2", "/d/KESTRUNE", false},
                                           SameFolderCase{"/d/kestrune", "/d/KESTRUNE", false},
                                           SameFolderCase{"/d", "/d/KESTRUNE", false}));

}  // namespace
}  // namespace kestrune::library::testing
