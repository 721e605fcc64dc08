// The application's assembly: the main window's description, the command table bound to the application
// context, the setup step's order, and what a second start does with the main window.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_handlers.hpp"
#include "app/main_window.hpp"
#include "app/second_instance.hpp"
#include "app/startup.hpp"
#include "bridge/command_table.hpp"
#include "bridge/trusted_pages.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_identity.hpp"
#include "library/received_body.hpp"
#include "library/save_sample.hpp"

namespace kestrune::app {
namespace {

using fakes::FakeWindow;

// The address the fixture's main window starts on. CommandsOnlyWorkForTheServicesKestrunePages
// moves the window to the root of the same host, where a command is refused.
constexpr std::string_view kKestrunePage = "https://farrowdeck.com/kestrune";
// Made of 26 small letters, 10 capitals, 4 digits and the last three characters. It has to stay a
// code that SignInCode::parse accepts, because TakeAuthCode dereferences the parse result without
// a check.
constexpr std::string_view kCode = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";  // 43 characters

// ---- The main window's description ----

struct StartPageCase {
    std::string_view host;
    std::uint16_t port;
    // The full address as text, compared both with start_page_address and with the href of the
    // parsed start page.
    std::string_view expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartPageCase. Without it a failing case would be printed as raw bytes instead of, say,
// "localhost port 8443".
void PrintTo(const StartPageCase& param, std::ostream* out) {
    *out << param.host << " port " << param.port;
}

class StartPage : public ::testing::TestWithParam<StartPageCase> {};

TEST_P(StartPage, IsTheKestrunePathOnTheServiceHost) {
    const auto& param = GetParam();
    const Identity identity = fakes::test_identity(param.host, param.port);
    // The address is checked twice: here as the text built from the identity, and below after it
    // has become the description's parsed page, so a change made by the parsing would show.
    EXPECT_EQ(start_page_address(identity), param.expected);

    auto description = main_window_description(identity);
    // A fatal check, because the lines below dereference the description.
    ASSERT_TRUE(description.has_value()) << description.error();
    EXPECT_EQ(description->start_page.href(), param.expected);
    // The first navigation of the window is always let through by the navigation rule.
    EXPECT_TRUE(bridge::is_trusted_page(description->start_page, bridge::trusted_hosts(param.host)));
}

INSTANTIATE_TEST_SUITE_P(
    AppAssembly, StartPage,
    ::testing::Values(StartPageCase{"farrowdeck.com", 443, "https://farrowdeck.com/kestrune"},
                      StartPageCase{"localhost", 8443, "https://localhost:8443/kestrune"},
                      StartPageCase{"example.org", 1, "https://example.org:1/kestrune"}));

TEST(MainWindowDescription, HasTheMainWindowsSettings) {
    auto description = main_window_description(fakes::test_identity("farrowdeck.com", 443));
    ASSERT_TRUE(description.has_value()) << description.error();
    EXPECT_EQ(description->label, "main");
    EXPECT_EQ(description->title, "KESTRUNE");
    // The parentheses around the size are needed: the preprocessor doesn't see braces as grouping,
    // so the comma in them would split the macro's arguments.
    EXPECT_EQ(description->inner_size, (platform::Size{1280, 860}));
    EXPECT_EQ(description->minimum_size, (platform::Size{900, 600}));
    // Checks for an absent query, which differs from an empty one: an address ending in a bare
    // question mark would fail here.
    EXPECT_FALSE(description->start_page.query().has_value());
    EXPECT_FALSE(description->start_page.fragment().has_value());
}

// ---- The application context and the command table ----

// A builder that records the windows it was asked for and whatever the test wants to see at that moment.
class RecordingWindowBuilder : public platform::WindowBuilder {
  public:
    std::expected<void, std::string> build_window(const platform::WindowDescription& description,
                                                  platform::NavigationRule navigation_rule) override {
        built.push_back(description.label);
        // An empty std::function throws when called, so the hook may be left unset.
        if (on_build) {
            on_build();
        }
        // The rule is kept before the failure is looked at, and after the hook has run. A hook
        // therefore still sees the earlier rule, while a failed build leaves the new one here.
        rule = std::move(navigation_rule);
        if (failure) {
            return std::unexpected(*failure);
        }
        return {};
    }

    std::vector<std::string> built;
    platform::NavigationRule rule;
    // Runs inside build_window, so it sees the application's state at the moment the window is
    // asked for, before setup has returned.
    std::function<void()> on_build;
    // When set, build_window returns this text as its error; the label has been recorded by then.
    std::optional<std::string> failure;
};

// Builds the real Application on fake platform services and a temporary folder. Tests send
// commands through call(), then look at the reply, the files on disk and what the fakes recorded.
class AssembledApplication : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, not in the order of this list: the
    // temporary folder comes before the known folders that use its path, and the fakes come before
    // the application that receives them.
    AssembledApplication()
        : folders(temp.path() / "Documents", temp.path() / "config"),
          application(identity,
                      PlatformServices{
                          .shell = shell,
                          .opener = opener,
                          .folder_picker = picker,
                          .drag_source = drag_source,
                          .known_folders = folders,
                          .log = debug_log,
                      }),
          window(std::make_shared<FakeWindow>("main", std::string(kKestrunePage))) {
        // Creates just the parent folder. The KESTRUNE folder inside it is left to the
        // application, which lets a test check that a refused command didn't create it.
        std::filesystem::create_directories(temp.path() / "Documents");
        shell.add_window(window);
    }

    // A destructor's body runs before the members are destroyed, so this wait happens while the
    // application, the window and the fakes still exist.
    ~AssembledApplication() override { shell.wait_idle(); }

    // One call through the application's dispatcher, and its one reply.
    base::Reply call(std::string command, base::CallInput input) {
        // Declared outside the inner block so that it outlives the call and its reply slot, as
        // ReplyLog requires.
        fakes::ReplyLog log;
        {
            base::Call call{std::move(command), std::move(input), base::CallingPage{window}, log.slot()};
            // Dispatch runs through the shell's on_main, and true means that the router took the
            // command. The checks here are EXPECTs because the fatal ASSERT forms can't be used in
            // a function that returns a value.
            EXPECT_TRUE(shell.on_main([&] { return application.router().dispatch(call); }));
        }
        // The reply may come from another thread after dispatch has returned. This wait ends with
        // the first reply; the idle wait and the count after it are there to catch a second one.
        EXPECT_TRUE(log.wait_for(1));
        shell.wait_idle();
        EXPECT_EQ(log.count(), 1u);
        // With an empty log, at() throws and the test fails with an exception, where plain
        // indexing would be undefined behaviour.
        return log.replies().at(0);
    }

    static base::CallInput json(nlohmann::json arguments) { return base::JsonInput{arguments.dump()}; }
    // Carries a file's bytes as the body of a call, with what describes them in the headers. The
    // cast only changes the character type, so "sound" becomes five bytes.
    static base::CallInput raw(std::string_view bytes, base::Headers headers) {
        auto body = base::Bytes::copy_of(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return base::RawInput{std::move(body), std::move(headers), false};
    }
    static base::Headers file_named(std::string name) {
        base::Headers headers;
        headers.add("x-file-name", std::move(name));
        return headers;
    }
    // Fails the test on an error reply, yet still returns a null value so that the caller can go
    // on. A successful reply is JSON text: the text true becomes the boolean true.
    static nlohmann::json value_of(const base::Reply& reply) {
        EXPECT_TRUE(reply.has_value()) << reply.error().message;
        return reply ? nlohmann::json::parse(*reply) : nlohmann::json();
    }

    // The members from here to debug_log are declared before the application so that they are
    // built first and destroyed after it. Keep that order when adding a service.
    const Identity identity = fakes::test_identity("farrowdeck.com", 443);
    fakes::TempDir temp;
    fakes::FakeShell shell;
    fakes::FakeOpener opener;
    fakes::FakeFolderPicker picker;
    fakes::FakeDragSource drag_source;
    fakes::FakeKnownFolders folders;
    fakes::FakeLog debug_log;
    Application application;
    std::shared_ptr<FakeWindow> window;
};

TEST_F(AssembledApplication, EveryCommandOfTheTableHasItsWork) {
    const bridge::CommandHandlers handlers = command_handlers(application.context());
    // Equal sizes together with the lookup of each table name below mean that, with no name twice
    // in the table, there is no handler for a command outside it.
    ASSERT_EQ(handlers.size(), bridge::kCommands.size());
    for (const auto& spec : bridge::kCommands) {
        // Library commands have their main-thread step that gives the file work, task commands their start
        // and the reply of a wait that ends unanswered; every other command its work.
        const auto handler = handlers.find(spec.name);
        ASSERT_NE(handler, handlers.end()) << spec.name;
        if (spec.runs == bridge::Runs::library) {
            // get_if gives null when the handler holds another kind of work, so the fatal check
            // also guards the dereference. The check of *step then rejects a handler of the right
            // kind that has no function in it.
            const auto* step = std::get_if<bridge::LibraryWork>(&handler->second);
            ASSERT_NE(step, nullptr) << spec.name;
            EXPECT_TRUE(*step) << spec.name;
        } else if (spec.runs == bridge::Runs::task) {
            const auto* task = std::get_if<bridge::TaskWork>(&handler->second);
            ASSERT_NE(task, nullptr) << spec.name;
            EXPECT_TRUE(*task) << spec.name;
            // Of the task commands, start_sample_drag is expected to have its own text; the others
            // are expected to report the folder picker.
            EXPECT_EQ(task->unanswered, spec.name == "start_sample_drag"
                                            ? "The drag didn't finish"
                                            : "The folder picker closed without an answer");
        } else {
            const auto* work = std::get_if<bridge::CommandWork>(&handler->second);
            ASSERT_NE(work, nullptr) << spec.name;
            EXPECT_TRUE(*work) << spec.name;
        }
    }
}

TEST_F(AssembledApplication, SettingsCommandsUseTheSettingsFileOfTheApplicationId) {
    // Nothing has been saved yet, so these are the defaults: the version comes from the identity
    // and the folder is KESTRUNE inside Documents.
    const auto settings = value_of(call("get_settings", json(nlohmann::json::object())));
    EXPECT_EQ(settings.at("version"), "0.1.0");
    EXPECT_EQ(settings.at("folder"), (temp.path() / "Documents" / "KESTRUNE").string());

    // The returned value isn't needed; value_of is called because it fails the test on an error
    // reply.
    value_of(call("set_duplicate_mode", json({{"mode", "reuse_identical"}})));
    // Read straight after the reply, so the command must have written the file by the time it
    // answers.
    std::ifstream file(temp.path() / "config" / "com.farrowdeck.kestrune" / "settings.json");
    ASSERT_TRUE(file.good());
    EXPECT_EQ(nlohmann::json::parse(file).at("duplicates"), "reuse_identical");
}

TEST_F(AssembledApplication, SaveSampleWritesIntoTheLibraryFolder) {
    const auto saved = value_of(call("save_sample", raw("sound", file_named("kick.wav"))));
    const auto path = temp.path() / "Documents" / "KESTRUNE" / "kick.wav";
    EXPECT_EQ(saved, path.string());
    // The body "sound" has five bytes, so the size shows that the whole body was written and
    // nothing was added.
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
}

// Large bodies of the commands that write samples are received onto the disk through the library worker;
// other commands' never.
TEST_F(AssembledApplication, LargeBodiesOfTheSampleCommandsAreReceivedThroughTheLibraryWorker) {
    for (const auto& spec : bridge::kCommands) {
        // Uses the smallest total that goes to disk. The limit itself is included: the same
        // command with one byte less, checked after the loop, gets no placement.
        const auto placed = application.router().place_body(spec.name, library::kFileBodyMinimum);
        // Having a placement isn't enough: the cast checks that its backing is a ReceivedBody, and
        // the last check in the loop rules out a placement of another kind.
        const bool received = placed && dynamic_cast<library::ReceivedBody*>(placed->backing()) != nullptr;
        EXPECT_EQ(received, spec.input.body != bridge::BodyUse::none) << spec.name;
        EXPECT_EQ(placed.has_value(), received) << spec.name;
    }
    EXPECT_FALSE(application.router().place_body("save_sample", library::kFileBodyMinimum - 1).has_value());
    EXPECT_FALSE(application.router().place_body("no_such_command", library::kFileBodyMinimum).has_value());
}

TEST_F(AssembledApplication, PreparedDragIsFoundAndDraggedThroughTheDragSource) {
    const std::string id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const base::Headers headers({{"x-sample-id", id}, {"x-file-name", "snare.wav"}});
    // The sample's id and file name travel in headers because the body holds the sound itself. The
    // later commands have no body and name the same sample by sampleId in their JSON.
    const auto staged = value_of(call("prepare_drag", raw("snare", headers)));
    EXPECT_EQ(staged, (temp.path() / "Documents" / "KESTRUNE" / "Dragged Samples" / "snare.wav").string());
    EXPECT_EQ(value_of(call("has_drag_file", json({{"sampleId", id}}))), true);

    // The fake drag source drops at (0, 0), outside the window's rectangle.
    EXPECT_EQ(value_of(call("start_sample_drag", json({{"sampleId", id}}))), "dropped");
    ASSERT_EQ(drag_source.requests().size(), 1u);
    EXPECT_EQ(drag_source.requests()[0].window_label, "main");
}

TEST_F(AssembledApplication, ChooseDownloadFolderUsesThePickerWithTheCallingWindow) {
    const auto chosen = temp.path() / "Chosen";
    std::filesystem::create_directories(chosen);
    // The answer is set before the call, because call() blocks this thread until the reply has
    // arrived.
    picker.answer(platform::FolderPicked{chosen});

    const auto settings = value_of(call("choose_download_folder", json(nlohmann::json::object())));
    EXPECT_EQ(settings.at("folder"), chosen.string());
    ASSERT_EQ(picker.requests().size(), 1u);
    // The picker must be given the window that made the call as its parent.
    EXPECT_EQ(picker.requests()[0].parent, window);
}

TEST_F(AssembledApplication, FolderAndLinkCommandsUseTheOpener) {
    EXPECT_EQ(value_of(call("open_library_folder", json(nlohmann::json::object()))),
              (temp.path() / "Documents" / "KESTRUNE").string());
    // The scheme is sent in capitals and reaches the opener as mailto, so the link is normalised
    // on the way. A successful open replies with JSON null.
    EXPECT_EQ(value_of(call("open_external", json({{"url", "MAILTO:someone@example.com"}}))), nullptr);
    EXPECT_EQ(opener.folders(), std::vector<std::filesystem::path>{temp.path() / "Documents" / "KESTRUNE"});
    EXPECT_EQ(opener.links(), std::vector<std::string>{"mailto:someone@example.com"});
}

TEST_F(AssembledApplication, TakeAuthCodeHandsOverTheSharedPendingCode) {
    // Puts the code straight into the store that the setup step fills from links, so this test
    // needs no deep link.
    application.context().pending_auth.put(*signin::SignInCode::parse(kCode));
    EXPECT_EQ(value_of(call("take_auth_code", json(nlohmann::json::object()))), kCode);
    // Taking the code empties the store, so the second call gets null and one code can't be handed
    // out twice.
    EXPECT_EQ(value_of(call("take_auth_code", json(nlohmann::json::object()))), nullptr);
}

TEST_F(AssembledApplication, CommandsOnlyWorkForTheServicesKestrunePages) {
    // The host is still the right one and only the path differs, which shows that the host alone
    // doesn't give a page the right to call commands.
    window->set_address("https://farrowdeck.com/");
    const auto refused = call("get_settings", json(nlohmann::json::object()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Not allowed");
    // A refusal must come before the command's work, so the library folder hasn't been created.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "Documents" / "KESTRUNE"));
}

TEST_F(AssembledApplication, UnknownNamesAreNotTaken) {
    fakes::ReplyLog log;
    // Built by hand because the call() helper expects a reply. The name differs from a real
    // command in its first letter's case alone, and for a name it doesn't take the router returns
    // false and sends nothing.
    base::Call call{"Get_settings", json(nlohmann::json::object()), base::CallingPage{window}, log.slot()};
    EXPECT_FALSE(shell.on_main([&] { return application.router().dispatch(call); }));
    EXPECT_EQ(log.count(), 0u);
}

// ---- The setup step ----

class SetupStep : public AssembledApplication {
  protected:
    // Runs after the base fixture has added the window to the shell. A test that needs the window
    // there again adds it after setup.
    SetupStep() {
        // The window does not exist before the setup step creates it.
        shell.remove_window("main");
        windows.on_build = [this] { events.push_back("build window"); };
    }

    // The deep-link facility of a process started with `arguments`, whose scheme registrations are recorded
    // (and fail with `registration_failure` when one is set).
    DeepLinkFacility started_with(std::vector<std::string> arguments) {
        // Creating the facility registers nothing; the callback runs during setup. It keeps a
        // pointer to the fixture and reads registration_failure when it runs, so a test may set
        // the failure before or after this call.
        return DeepLinkFacility({"kestrune"}, std::move(arguments),
                                [this](std::string_view scheme) -> std::expected<void, std::string> {
                                    // Recorded before the failure is returned, so a failed
                                    // registration shows in the events too.
                                    events.push_back("register " + std::string(scheme));
                                    if (registration_failure) {
                                        return std::unexpected(*registration_failure);
                                    }
                                    return {};
                                });
    }

    std::vector<std::string> events;
    std::optional<std::string> registration_failure;
    // Starts with the program name alone, so there is no launch link unless a test replaces the
    // facility.
    DeepLinkFacility links = started_with({"kestrune"});
    RecordingWindowBuilder windows;
};

TEST_F(SetupStep, RegistersHandsOverTheLaunchLinkThenCreatesTheMainWindow) {
    links = started_with({"kestrune", "kestrune://auth?code=" + std::string(kCode)});
    windows.on_build = [this] {
        events.push_back("build window");
        // A sign-in code from a launch link already waits when the window is created.
        auto code = application.context().pending_auth.take();
        events.push_back(code ? "code waiting" : "no code");
    };

    ASSERT_TRUE(shell.on_main([&] { return application.setup(windows, links); }).has_value());
    // Registration comes first and the window last. A page that asks for the code as soon as it
    // loads would find nothing if the link were handed over after the window was built.
    EXPECT_EQ(events, (std::vector<std::string>{"register kestrune", "build window", "code waiting"}));
    EXPECT_EQ(windows.built, std::vector<std::string>{"main"});
}

TEST_F(SetupStep, AFailedRegistrationDoesNotStopStartUp) {
    registration_failure = "no applications folder";
    links = started_with({"kestrune", "kestrune://auth?code=" + std::string(kCode)});
    ASSERT_TRUE(shell.on_main([&] { return application.setup(windows, links); }).has_value());
    EXPECT_EQ(events, (std::vector<std::string>{"register kestrune", "build window"}));
    EXPECT_EQ(windows.built, std::vector<std::string>{"main"});
    // The launch link is handed over even though the scheme couldn't be registered.
    EXPECT_EQ(application.context().pending_auth.take(), std::optional<std::string>(kCode));
}

TEST_F(SetupStep, LaunchArgumentsThatAreNotSignInLinksLeaveNothingWaiting) {
    // The cases are plain text, a web address with a valid code, the right scheme with a code that
    // is too short, and a valid link followed by a further argument. The last shows that a good
    // link isn't picked out of a longer command line.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"kestrune", "not a link"},
             {"kestrune", "https://farrowdeck.com/kestrune?code=" + std::string(kCode)},
             {"kestrune", "kestrune://auth?code=short"},
             {"kestrune", "kestrune://auth?code=" + std::string(kCode), "second argument"},
         }) {
        // Names the failing case by its last argument, which differs in the four lists.
        SCOPED_TRACE(arguments.back());
        links = started_with(arguments);
        // The same application is set up again for each list, so a code left by one case would
        // also show up in the next.
        ASSERT_TRUE(shell.on_main([&] { return application.setup(windows, links); }).has_value());
        EXPECT_FALSE(application.context().pending_auth.take().has_value());
    }
}

// What an abrupt end of an earlier run left of the application's temporaries goes at the setup step, on the
// library worker (before any library command of the new run); nothing else goes.
TEST_F(SetupStep, RemovesWhatAnEarlierRunLeftOfItsTemporariesAndNothingElse) {
    const auto library = temp.path() / "Documents" / "KESTRUNE";
    const auto settings_folder = temp.path() / "config" / std::string(identity.application_id);
    std::filesystem::create_directories(library / "Dragged Samples");
    std::filesystem::create_directories(settings_folder);
    // One leftover for each place: the library folder, its Dragged Samples folder and the settings
    // folder.
    const std::vector<std::filesystem::path> leftovers{library / ".kestrune-0123456789abcdef.part",
                                                       library / "Dragged Samples" / ".kestrune-fedcba9876543210.part",
                                                       settings_folder / "settings.json.tmp-0123456789ab"};
    // "take 2.part" shares the ending of the leftovers but not their .kestrune- prefix, so a
    // clean-up that went by the ending alone would delete a user's file and fail here.
    const std::vector<std::filesystem::path> kept{library / "take 2.part", library / "kick.wav",
                                                  settings_folder / "settings.json"};
    for (const auto& path : leftovers) {
        std::ofstream(path) << "cut short";
    }
    for (const auto& path : kept) {
        // An empty JSON object keeps settings.json readable for the get_settings call below.
        std::ofstream(path) << "{}";
    }

    ASSERT_TRUE(shell.on_main([&] { return application.setup(windows, links); }).has_value());
    value_of(call("get_settings", json({})));  // queued behind the clean-up on the library worker

    for (const auto& path : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (const auto& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
}

TEST_F(SetupStep, AWindowThatCannotBeBuiltFailsTheSetupStep) {
    windows.failure = "no display";
    auto setup = shell.on_main([&] { return application.setup(windows, links); });
    ASSERT_FALSE(setup.has_value());
    // The builder's own text comes back unchanged as the error of setup.
    EXPECT_EQ(setup.error(), "no display");
}

TEST_F(SetupStep, TheSubscribedListenerStoresTheCodeAndTellsTheMainWindow) {
    ASSERT_TRUE(shell.on_main([&] { return application.setup(windows, links); }).has_value());
    // The recording builder makes no real window, so the fixture's window is put into the shell
    // here, where the listener can find it.
    shell.add_window(window);

    // A later start's command line carries a sign-in link.
    shell.on_main([&] {
        links.offer_arguments(
            std::vector<std::string>{"kestrune", "kestrune://auth?code=" + std::string(kCode)});
    });
    // The window is brought forward before the page is told. The last entry is one string written
    // as two literals, and the script carries no code: the page has to fetch it with
    // take_auth_code.
    EXPECT_EQ(window->calls(), (std::vector<std::string>{"unminimize", "show", "focus",
                                                         "evaluate_script:window.dispatchEvent(new "
                                                         "Event('kestrune-desktop-auth'))"}));
    EXPECT_EQ(application.context().pending_auth.take(), std::optional<std::string>(kCode));
}

TEST_F(SetupStep, TheWindowsNavigationRuleKeepsKestrunePagesAndSendsOthersToTheOpener) {
    ASSERT_TRUE(shell.on_main([&] { return application.setup(windows, links); }).has_value());
    // Calling an empty rule would throw, so the functions are checked first.
    ASSERT_TRUE(windows.rule.top_level && windows.rule.frame && windows.rule.before_placed);
    EXPECT_TRUE(windows.rule.top_level("https://farrowdeck.com/kestrune"));
    EXPECT_TRUE(windows.rule.top_level("https://www.farrowdeck.com/~oauth/start"));
    EXPECT_FALSE(windows.rule.top_level("https://example.com/page"));
    EXPECT_FALSE(windows.rule.top_level("about:blank"));
    // Both foreign addresses were refused, but the web page alone was passed on; about:blank was
    // dropped without reaching the opener.
    EXPECT_EQ(opener.links(), std::vector<std::string>{"https://example.com/page"});
}

TEST_F(SetupStep, TheWindowsUnpromptedTopLevelNavigationsKeepKestrunePagesAndOpenNothing) {
    ASSERT_TRUE(shell.on_main([&] { return application.setup(windows, links); }).has_value());
    ASSERT_TRUE(windows.rule.top_level_unprompted);
    EXPECT_TRUE(windows.rule.top_level_unprompted("https://farrowdeck.com/kestrune"));
    EXPECT_TRUE(windows.rule.top_level_unprompted("https://farrowdeck.com/~oauth/start"));
    // The same address that top_level passes to the opener is refused here and goes nowhere.
    EXPECT_FALSE(windows.rule.top_level_unprompted("https://example.com/page"));
    EXPECT_FALSE(windows.rule.top_level_unprompted("mailto:someone@example.com"));
    EXPECT_TRUE(opener.links().empty());
}

TEST_F(SetupStep, TheWindowsFramesLoadOtherSitesAndNeverReachTheOpener) {
    ASSERT_TRUE(shell.on_main([&] { return application.setup(windows, links); }).has_value());
    ASSERT_TRUE(windows.rule.frame && windows.rule.before_placed);
    EXPECT_TRUE(windows.rule.frame("https://player.example.com/embed/1"));
    EXPECT_FALSE(windows.rule.frame("mailto:someone@example.com"));
    // The same mailto address that a frame refuses is let through here, while a data: page is
    // refused. The two rules can't be swapped for each other.
    EXPECT_TRUE(windows.rule.before_placed("mailto:someone@example.com"));
    EXPECT_FALSE(windows.rule.before_placed("data:text/html,<p>hi</p>"));
    EXPECT_TRUE(opener.links().empty());
}

// ---- A second start ----

TEST_F(AssembledApplication, SecondStartUnminimisesShowsAndFocusesTheMainWindow) {
    shell.on_main([&] { bring_main_window_forward(shell); });
    EXPECT_EQ(window->calls(), (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST_F(AssembledApplication, SecondStartTriesEveryStepWhateverFails) {
    window->fail_operations({"unminimize", "show"});
    shell.on_main([&] { bring_main_window_forward(shell); });
    // The fake records an operation even when it is told to fail it, so the full list shows that
    // focus is still tried after two failures.
    EXPECT_EQ(window->calls(), (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST_F(AssembledApplication, SecondStartWithoutAMainWindowDoesNothing) {
    shell.remove_window("main");
    shell.on_main([&] { bring_main_window_forward(shell); });
    // The fixture still holds the window after the shell has let go of it, so its record can be
    // read here.
    EXPECT_TRUE(window->calls().empty());
}

}  // namespace
}  // namespace kestrune::app
