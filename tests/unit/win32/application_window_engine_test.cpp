// The WebView2 glue makes the window an application's, not a browser's, shown on the scripted engine: the
// engine's settings, its context menus, accelerator keys, the mouse's history buttons, permission requests,
// downloads, requests for credentials and certificates, and a frame of another origin moving the top level.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/identity.hpp"
#include "app/main_capability.hpp"
#include "backends/win32/engine_event_scope.hpp"
#include "backends/win32/shell.hpp"
#include "backends/win32/webview2/browser_inputs.hpp"
#include "backends/win32/webview2/window_builder.hpp"
#include "backends/win32/webview2_runtime.hpp"
#include "bridge/transport/command_transport.hpp"
#include "fakes/function_router.hpp"
#include "message_pump.hpp"
#include "scripted_engine.hpp"

namespace kestrune::win32 {
namespace {

using fakes::MenuEntry;

constexpr std::string_view kStartPage = "https://farrowdeck.com/kestrune";
// The start page again in UTF-16, as the engine's side takes and gives wide strings. Keep it equal
// to kStartPage: the navigation rule compares with that one, the checks of source() with this one.
constexpr std::wstring_view kStartPageWide = L"https://farrowdeck.com/kestrune";

// Keeps each debug line for a later search. A substring in any line is enough, so a check can name
// just the telling part of a message, and a negative check covers the whole log.
class RecordingLog final : public platform::Log {
  public:
    void debug(std::string_view message) override { lines.emplace_back(message); }
    bool says(std::string_view text) const {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
};

// Read through app::main_capability when the transport is made. The window takes its own schemes
// and addresses from the settings in open_window, so a change here has to be matched there.
constexpr app::Identity kIdentity{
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

// Builds the shell and the window builder over a scripted engine. A test then plays the user or
// the page through web_view() and looks at what came out: the engine's recorded calls, the log,
// the addresses in opened_ and the replies in held_replies_. A command from the page goes through
// receive to the transport and on to router_, which holds it.
class ApplicationWindow : public ::testing::Test {
  protected:
    // OLE has to be up on this thread before the shell and the web view are made. SUCCEEDED also
    // accepts S_FALSE, which means the thread was already initialised; that call too needs its own
    // OleUninitialize.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }

    void TearDown() override {
        // The order matters: the builder was made from *shell_ and so goes before it, and
        // OleUninitialize comes last, when the objects that may use COM have been let go.
        transport_.reset();
        held_replies_.clear();
        builder_.reset();
        shell_.reset();
        OleUninitialize();
    }

    // The main window with its web view on the start page; `developer_tools` as the build option says.
    void open_window(bool developer_tools = false) {
        auto made = Win32Shell::create(log_);
        ASSERT_TRUE(made) << made.error();
        shell_ = std::move(*made);
        builder_ = std::make_unique<WebViewWindowBuilder>(
            *shell_, loader_, log_,
            WebViewSettings{
                .command_scheme = "kestrune-ipc",
                .local_content_scheme = "kestrune-app",
                .command_origins = {"https://farrowdeck.com"},
                .start_page = std::string(kStartPage),
                .user_data_folder = {},
                .target_browser_version = L"",
                .developer_tools = developer_tools,
                .receive_command = [this](transport::Request request) { receive(std::move(request)); },
                .new_document =
                    [this](const platform::Window& window) {
                        // The transport is made with the first command, so a document can start
                        // before there is one. Once it exists, a new document ends the window's
                        // calls; the frame test relies on this to tell that no top-level document
                        // was replaced.
                        if (transport_) {
                            transport_->end_calls_of(window);
                        }
                    },
                .report_startup_failure = [](std::string_view) {},
            });
        auto built = builder_->build_window(
            platform::WindowDescription{
                .label = "main",
                .title = "KESTRUNE",
                .start_page = *url::Url::parse(kStartPage),
                .inner_size = {1280, 860},
                .minimum_size = {900, 600},
            },
            platform::NavigationRule{
                .top_level =
                    [this](std::string_view target) {
                        if (target.starts_with(kStartPage)) {
                            return true;
                        }
                        opened_.emplace_back(target);
                        return false;
                    },
                .top_level_unprompted = nullptr,
                .frame = [](std::string_view target) { return target.starts_with("https://"); },
                .before_placed = nullptr,
            });
        ASSERT_TRUE(built) << built.error();
        // WebView2 makes its environment and controller asynchronously. The scripted engine's
        // pending callbacks have to run before there is a web view to ask for.
        engine_.run_pending();
        ASSERT_NE(engine_.web_view(), nullptr);
        ASSERT_TRUE(engine_.web_view()->navigate(std::wstring(kStartPageWide)));
    }

    // Made on first use and kept from then on, so that later commands and the calls still in
    // flight share one transport.
    void receive(transport::Request request) {
        if (!transport_) {
            transport_ =
                std::make_unique<transport::CommandTransport>(log_, app::main_capability(kIdentity), router_);
        }
        transport_->receive(std::move(request));
    }

    // Valid only after open_window has succeeded, since it dereferences the engine's pointer
    // unchecked.
    fakes::WebView& web_view() { return *engine_.web_view(); }

    // Members are destroyed from last to first, so the builder goes before the shell, the loader
    // and the log it was given. Keep that order when adding one.
    RecordingLog log_;
    fakes::ScriptedEngine engine_;
    WebView2Loader loader_ = fakes::ScriptedEngine::loader();
    std::unique_ptr<Win32Shell> shell_;
    std::unique_ptr<WebViewWindowBuilder> builder_;
    std::vector<std::string> opened_;
    // Every call is held, to be answered once the test says so.
    std::vector<base::ReplySlot> held_replies_;
    // Moving the slot out leaves the call unanswered after the router returns, until the test
    // sends a reply through it.
    kestrune::fakes::FunctionRouter router_{[this](base::Call& call) {
        held_replies_.push_back(std::move(call.reply));
        return true;
    }};
    std::unique_ptr<transport::CommandTransport> transport_;
};

// ---- Settings ----

struct SettingRow {
    const char* name;
    // The value expected when `developer_tools` is false; the next field holds the one for true.
    BOOL user_build;
    BOOL developer_build;
};

TEST_F(ApplicationWindow, TheEngineSettingsAreAnApplicationsAndDeveloperToolsFollowTheBuildOption) {
    // Only AreDevToolsEnabled differs between the builds. The browser's accelerator keys stay off
    // in both, so the build option brings back none of them.
    const SettingRow rows[] = {
        {"AreDevToolsEnabled", FALSE, TRUE},
        {"AreBrowserAcceleratorKeysEnabled", FALSE, FALSE},
        {"IsZoomControlEnabled", FALSE, FALSE},
        {"IsPinchZoomEnabled", FALSE, FALSE},
        {"IsSwipeNavigationEnabled", FALSE, FALSE},
        {"IsGeneralAutofillEnabled", FALSE, FALSE},
        {"IsPasswordAutosaveEnabled", FALSE, FALSE},
        {"AreDefaultScriptDialogsEnabled", FALSE, FALSE},
        {"IsStatusBarEnabled", FALSE, FALSE},
        // The engine's menu stays, filtered entry by entry.
        {"AreDefaultContextMenusEnabled", TRUE, TRUE},
        {"IsScriptEnabled", TRUE, TRUE},
    };
    for (const bool developer_tools : {false, true}) {
        SCOPED_TRACE(developer_tools ? "developer build" : "user build");
        open_window(developer_tools);
        for (const auto& row : rows) {
            EXPECT_EQ(web_view().settings().value(row.name),
                      developer_tools ? row.developer_build : row.user_build)
                << row.name;
        }
        // Ends this pass's window and makes the fixture ready for the next. SetUp and TearDown
        // must stay paired: the framework's own TearDown answers the last SetUp called here. The
        // engine and the log are not made anew.
        TearDown();
        SetUp();
    }
}

// ---- Context menus ----

struct MenuRow {
    const char* what;
    std::vector<MenuEntry> offered;
    // What the engine shows afterwards; nullopt: no menu at all.
    std::optional<std::vector<std::wstring>> shown;
    // The same with developer tools on; it differs from `shown` only in the rows that offer
    // inspectElement.
    std::optional<std::vector<std::wstring>> shown_with_developer_tools;
};

// Besides the entries, the rows fix what happens to separators: one stays only between entries
// that stay. In the text field the last separator goes along with inspectElement in a user build
// and remains with developer tools. In the link row it goes because nothing after it is kept, and
// in the page row those before inspectElement go because nothing precedes them.
std::vector<MenuRow> menu_rows() {
    const auto command = &MenuEntry::command;
    const auto separator = &MenuEntry::separator;
    return {
        {"the page: every entry is a browser's",
         {command(L"back"), command(L"forward"), command(L"reload"), separator(), command(L"saveAs"),
          command(L"print"), command(L"createQrCode"), command(L"share"), command(L"webCapture"), separator(),
          command(L"inspectElement")},
         std::nullopt,
         std::vector<std::wstring>{L"inspectElement"}},
        {"a text field: the editing entries stay",
         {command(L"emoji"), separator(), command(L"undo"), command(L"redo"), separator(), command(L"cut"),
          command(L"copy"), command(L"paste"), command(L"pasteAndMatchStyle"), command(L"selectAll"),
          separator(), command(L"inspectElement")},
         std::vector<std::wstring>{L"emoji", L"separator", L"undo", L"redo", L"separator", L"cut", L"copy",
                                   L"paste", L"pasteAndMatchStyle", L"selectAll"},
         std::vector<std::wstring>{L"emoji", L"separator", L"undo", L"redo", L"separator", L"cut", L"copy",
                                   L"paste", L"pasteAndMatchStyle", L"selectAll", L"separator",
                                   L"inspectElement"}},
        {"a misspelt word: the suggestions stay",
         {command(L"spellCheck"), command(L"spellCheck"), separator(), command(L"cut"), command(L"copy")},
         std::vector<std::wstring>{L"spellCheck", L"spellCheck", L"separator", L"cut", L"copy"},
         std::vector<std::wstring>{L"spellCheck", L"spellCheck", L"separator", L"cut", L"copy"}},
        {"a link: only its address can be copied",
         {command(L"openLinkInNewWindow"), command(L"saveLinkAs"), command(L"copyLinkLocation"), separator(),
          command(L"print")},
         std::vector<std::wstring>{L"copyLinkLocation"},
         std::vector<std::wstring>{L"copyLinkLocation"}},
        {"an image: it and its address can be copied",
         {command(L"saveImageAs"), command(L"copyImage"), command(L"copyImageLocation"), separator(),
          command(L"openLinkInNewWindow")},
         std::vector<std::wstring>{L"copyImage", L"copyImageLocation"},
         std::vector<std::wstring>{L"copyImage", L"copyImageLocation"}},
        {"a selection: copy stays, unknown entries and a submenu of them go",
         {command(L"copy"), command(L"extension"), command(L"custom"),
          MenuEntry::submenu(L"writingDirection", {command(L"default"), command(L"leftToRight")})},
         std::vector<std::wstring>{L"copy"},
         std::vector<std::wstring>{L"copy"}},
    };
}

TEST_F(ApplicationWindow, AContextMenuKeepsTheEditingAndCopyingEntriesOnly) {
    open_window();
    for (const auto& row : menu_rows()) {
        // The comparison is between optionals: nullopt asks for no menu at all, which an empty
        // list would not satisfy.
        EXPECT_EQ(web_view().open_context_menu(row.offered), row.shown) << row.what;
    }
    // The text field's menu as logged, without its separators. The row keeps two more entries
    // after paste; a substring is enough for `says`.
    EXPECT_TRUE(log_.says("the context menu shows: emoji, undo, redo, cut, copy, paste"));
    EXPECT_TRUE(log_.says("a context menu with no entry left is not shown"));
}

TEST_F(ApplicationWindow, WithDeveloperToolsInspectStaysInTheContextMenu) {
    open_window(true);
    // Runs the same rows again, so that the option is also seen to bring back no other browser
    // entry.
    for (const auto& row : menu_rows()) {
        EXPECT_EQ(web_view().open_context_menu(row.offered), row.shown_with_developer_tools) << row.what;
    }
}

// ---- Accelerator keys and the mouse's history buttons ----

struct KeyRow {
    const char* what;
    UINT key;
    KeyModifiers modifiers;
    // True for a key that edits or moves within the page, false for one that would make the engine
    // act as a browser.
    bool editing;
};

// Holds the modifiers in this thread's keyboard state, as GetKeyState reads it in the handler.
void hold_modifiers(KeyModifiers modifiers) {
    // The high bit, 0x80, marks a key as down. Starting from zeros also releases whatever an
    // earlier row held.
    BYTE state[256] = {};
    state[VK_CONTROL] = modifiers.control ? 0x80 : 0;
    state[VK_SHIFT] = modifiers.shift ? 0x80 : 0;
    state[VK_MENU] = modifiers.alt ? 0x80 : 0;
    SetKeyboardState(state);
}

// The modifiers can change a key's side: Left with Alt goes back in the history, while Left with
// Ctrl moves by a word. A rule that looked at the key alone would get one of them wrong.
const KeyRow kKeys[] = {
    {"F5 (reload)", VK_F5, {}, false},
    {"Ctrl+R (reload)", 'R', {.control = true}, false},
    {"Ctrl+Shift+R (reload)", 'R', {.control = true, .shift = true}, false},
    {"Alt+Left (back)", VK_LEFT, {.alt = true}, false},
    {"Alt+Right (forward)", VK_RIGHT, {.alt = true}, false},
    {"the keyboard's Back key", VK_BROWSER_BACK, {}, false},
    {"Ctrl+P (print)", 'P', {.control = true}, false},
    {"Ctrl+F (find)", 'F', {.control = true}, false},
    {"F3 (find again)", VK_F3, {}, false},
    {"Ctrl+Plus (zoom)", VK_OEM_PLUS, {.control = true}, false},
    {"F7 (caret browsing)", VK_F7, {}, false},
    {"F12 (developer tools)", VK_F12, {}, false},
    {"Ctrl+Shift+I (developer tools)", 'I', {.control = true, .shift = true}, false},
    {"Ctrl+S (save the page)", 'S', {.control = true}, false},
    {"Ctrl+C (copy)", 'C', {.control = true}, true},
    {"Ctrl+V (paste)", 'V', {.control = true}, true},
    {"Ctrl+A (select all)", 'A', {.control = true}, true},
    {"Ctrl+Z (undo)", 'Z', {.control = true}, true},
    {"Home", VK_HOME, {}, true},
    {"Page Down", VK_NEXT, {}, true},
    {"Ctrl+Left (a word back)", VK_LEFT, {.control = true}, true},
};

// Checks the rule by itself, without a window; the next test sends the same table through the
// engine's events.
TEST(BrowserKeys, OnlyTheKeysOfEditingAndMovingStayWithTheEngine) {
    for (const auto& row : kKeys) {
        EXPECT_EQ(is_editing_key(row.key, row.modifiers), row.editing) << row.what;
    }
}

TEST_F(ApplicationWindow, NoBrowserKeyActsAndThePageStillReceivesEveryKey) {
    open_window();
    // Also should a runtime bring the browser's keys back by default: the handler keeps them off one by one.
    for (const bool keys_back : {false, true}) {
        web_view().settings().put_AreBrowserAcceleratorKeysEnabled(keys_back ? TRUE : FALSE);
        for (const auto& row : kKeys) {
            SCOPED_TRACE(row.what);
            hold_modifiers(row.modifiers);
            // The engine's list of calls grows over the whole test, so this marks where the
            // current key press begins.
            const std::size_t before = engine_.calls().size();
            auto pressed = engine_.controller()->press_accelerator(row.key, !row.editing);
            // In WebView2 an accelerator marked as handled does not reach the page, so the glue
            // has to stop the browser's action without setting that flag.
            EXPECT_FALSE(pressed->handled()) << "the page receives the key";
            // Exactly one call is expected: a second entry would mean that the engine also acted
            // on the key.
            EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{"page got key"});
        }
    }
    // The keyboard state belongs to the thread, and the last row leaves Ctrl down; without this,
    // later tests on the thread would start with it held.
    hold_modifiers({});
}

// Both steps go to the same address, which the top-level rule would keep, so who started the step
// is what decides: the user's is cancelled, the page's own goes through.
TEST_F(ApplicationWindow, TheUsersHistoryNavigationIsCancelledAndThePageStays) {
    open_window();
    // The mouse's back button: a back navigation the user started.
    EXPECT_FALSE(web_view().navigate_history(L"https://farrowdeck.com/kestrune?earlier", true));
    EXPECT_EQ(web_view().source(), kStartPageWide);
    // The page's own history.back() from its script.
    EXPECT_TRUE(web_view().navigate_history(L"https://farrowdeck.com/kestrune?earlier", false));
    // A cancelled history step must not be treated as an outside link and handed to the opener.
    EXPECT_TRUE(opened_.empty());
}

// ---- Permissions, downloads, credentials ----

TEST_F(ApplicationWindow, EveryPermissionIsDeniedWithoutAPromptAndNotKept) {
    open_window();
    // Pairs each kind with the name the log must use for it. The last has no name of its own and
    // must be denied all the same.
    const std::pair<COREWEBVIEW2_PERMISSION_KIND, const char*> kinds[] = {
        {COREWEBVIEW2_PERMISSION_KIND_CAMERA, "camera"},
        {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, "microphone"},
        {COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, "location"},
        {COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, "notifications"},
        {COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, "clipboard"},
        {COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES, "MIDI"},
        {COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS, "sensors"},
        {COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE, "files"},
        {COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS, "automatic downloads"},
        {COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, "another kind"},
    };
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        auto requested = web_view().request_permission(kind);
        // An explicit denial is needed: with the state left at its default, WebView2 would ask the
        // user.
        EXPECT_EQ(requested->state(), COREWEBVIEW2_PERMISSION_STATE_DENY);
        // WebView2 keeps an answer in the profile unless told otherwise, and may then settle later
        // requests without raising the event. Each request should reach the handler.
        EXPECT_FALSE(requested->saves_in_profile());
        EXPECT_TRUE(log_.says(std::string("permission (") + name + "); denied"));
    }
    EXPECT_EQ(engine_.count("engine prompted for a permission"), 0u);
}

TEST_F(ApplicationWindow, ADownloadIsCancelledBeforeItWritesAnythingAndShowsNoFlyout) {
    open_window();
    // The query is there to be cut: the log must name the address up to kick.wav and nothing after
    // it.
    auto starting = web_view().start_download(L"https://farrowdeck.com/files/kick.wav?token=secret");
    EXPECT_TRUE(starting->cancelled());
    EXPECT_EQ(engine_.count("engine wrote a download"), 0u);
    // Counted apart from the cancelling, as WebView2 hides its download dialog through a separate
    // flag on the event.
    EXPECT_EQ(engine_.count("engine showed its download flyout"), 0u);
    EXPECT_TRUE(log_.says("a download of https://farrowdeck.com/files/kick.wav was refused"));
    EXPECT_FALSE(log_.says("secret")) << "the query is never logged";
}

TEST_F(ApplicationWindow, RequestsForCredentialsAndCertificatesShowNoDialog) {
    open_window();
    // The two requests are settled differently: the one for credentials is cancelled, the one for
    // a certificate is answered with none chosen. Either way the engine has no reason left to show
    // its dialog.
    EXPECT_TRUE(web_view().ask_credentials(L"https://farrowdeck.com/kestrune")->cancelled());
    EXPECT_TRUE(web_view().ask_certificate()->answered_without_certificate());
    EXPECT_EQ(engine_.count("engine showed its sign-in dialog"), 0u);
    EXPECT_EQ(engine_.count("engine showed its certificate dialog"), 0u);
}

// ---- A frame of another origin moving the top level ----

TEST_F(ApplicationWindow, AFrameMovingTheTopLevelNeverEndsACallInFlightAndOpensOnlyOnTheUsersClick) {
    open_window();
    // Puts a call in flight first. Its reply slot waits in held_replies_, so the call stays open
    // while the frame navigates.
    auto call =
        web_view().request(L"POST", L"kestrune-ipc://localhost/get_settings",
                           {{L"Origin", L"https://farrowdeck.com"}, {L"Content-Type", L"application/json"}},
                           fakes::memory_stream("{}"));
    // Messages are pumped until the command has reached the router; going on earlier would test
    // the navigations with no call in flight.
    ASSERT_TRUE(testing::pump_messages_until([&] { return held_replies_.size() == 1; }));

    // Without the user's action the engine itself blocks a frame of another origin from moving the top
    // level (frame busting), and the glue hears nothing.
    EXPECT_FALSE(web_view().frame_navigates_top(L"https://ads.example.net/landing", false));
    // With it, the main frame's navigation starts: the top-level rule refuses it and hands it to the opener.
    EXPECT_FALSE(web_view().frame_navigates_top(L"https://ads.example.net/landing?clicked", true));
    // The list holds the clicked address alone, so the attempt without a click did not reach the
    // top-level rule.
    EXPECT_EQ(opened_, std::vector<std::string>{"https://ads.example.net/landing?clicked"});
    // The frame's own navigation stays in the frame and opens nothing.
    EXPECT_TRUE(web_view().navigate_frame(L"https://ads.example.net/next", false));
    // Still the one entry from the click above: the frame's own navigation added nothing.
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(web_view().source(), kStartPageWide);

    // Had one of these navigations begun a new top-level document, new_document would have ended
    // this call. The reply is already JSON text, quotes included, and must arrive as the body
    // unchanged.
    held_replies_.front().send(base::Reply(std::string(R"("done")")));
    ASSERT_TRUE(testing::pump_messages_until([&] { return call->responses_set == 1; }));
    EXPECT_EQ(call->response()->status, 200) << "the call in flight completes with its reply";
    EXPECT_EQ(call->response()->body, R"("done")");
}

}  // namespace
}  // namespace kestrune::win32
