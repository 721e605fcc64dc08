// The window builder's WebView2 glue driven by the scripted engine: what the glue does when the engine raises
// its documented events in their documented order, and what it calls on the engine (and from which thread).

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/identity.hpp"
#include "app/main_capability.hpp"
#include "backends/win32/engine_event_scope.hpp"
#include "backends/win32/shell.hpp"
#include "backends/win32/webview2/window_builder.hpp"
#include "backends/win32/webview2_runtime.hpp"
#include "bridge/transport/command_transport.hpp"
#include "fakes/function_router.hpp"
#include "message_pump.hpp"
#include "scripted_engine.hpp"
#include "scripted_fetch.hpp"

#include <nlohmann/json.hpp>

namespace kestrune::win32 {
namespace {

using namespace std::chrono_literals;
using fakes::LoadEnd;

// The tests use this address in three ways: as the builder's configured start page, as the prefix
// by which rule() tells the service's own pages from outside links, and as the text expected after
// "Navigate " in the engine's recorded calls. It ends without a slash, so both "#library" and
// "/library" can be appended to it.
constexpr std::string_view kStartPage = "https://farrowdeck.com/kestrune";
// The same address as kStartPage, for the scripted engine's side, which takes wide strings. The
// two must change together: a test raises a navigation with this one and compares what the glue
// did with the other.
constexpr std::wstring_view kStartPageWide = L"https://farrowdeck.com/kestrune";
constexpr std::string_view kOrigin = "https://farrowdeck.com";
// A recorded call reads as the method's name, a space and the address. The tests match the failure
// page by this prefix, so whatever follows "offline.html" in the address is left open.
constexpr std::string_view kFailurePagePrefix = "Navigate kestrune-app://localhost/offline.html";

// Keeps every line logged, from any thread.
class RecordingLog final : public platform::Log {
  public:
    // The line arrives as a view, so it is copied into a string of its own while the lock is held.
    // The caller's buffer may be gone by the time a test reads the log.
    void debug(std::string_view line) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    // Returns a copy made under the lock, so the caller can walk through it while another thread
    // is still logging.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Counts lines, not occurrences: a line that holds the part twice counts once. Tests use the
    // exact number to prove that something was logged once per failure, or once in all.
    std::size_t count_containing(std::string_view part) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::ranges::count_if(
            lines_, [part](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

  private:
    // Mutable because the const readers above have to lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The scheme for local content has to agree with the one in settings(), and the service host with
// kOrigin. receive() derives the allowed commands from this identity, while the builder gets its
// schemes and origins from the settings, so nothing else keeps the two in step.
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

// Puts the real shell and window builder between two scripted ends. A test plays the engine by
// raising events through web_view(), then reads what the glue called back from engine_. Commands
// that get through reach a real transport, and router_ answers them. SetUp stops at the builder,
// so that a test can first script creation failures and then call build_window() or open_window().
class ScriptedEngineTest : public ::testing::Test {
  protected:
    // OLE is initialised on this thread before the shell is made, and the shell before the
    // builder, which is constructed from it. A failed ASSERT here makes the test framework skip
    // the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        auto made = Win32Shell::create(log_);
        ASSERT_TRUE(made) << made.error();
        shell_ = std::move(*made);
        builder_ = std::make_unique<WebViewWindowBuilder>(*shell_, loader_, log_, settings());
    }

    // Several of these callbacks capture the fixture, so a builder made from these settings must
    // not outlive it. Tests that need a fresh builder call this again and get callbacks that write
    // to the same recording vectors.
    WebViewSettings settings() {
        return WebViewSettings{
            .command_scheme = "kestrune-ipc",
            .local_content_scheme = "kestrune-app",
            .command_origins = {std::string(kOrigin), "https://www.farrowdeck.com"},
            .start_page = std::string(kStartPage),
            .user_data_folder = {},
            .target_browser_version = L"",
            .receive_command = [this](transport::Request request) { receive(std::move(request)); },
            .new_document =
                [this](const platform::Window& window) {
                    // The transport is created by the first command that arrives, so a document
                    // that loads before then, such as the first start page, finds none and has no
                    // calls to end.
                    if (transport_) {
                        transport_->end_calls_of(window);
                    }
                },
            .report_startup_failure =
                [this](std::string_view text) {
                    // The two vectors grow together: entry n of the second says whether the engine
                    // was still inside one of its own handlers when text n was reported.
                    reported_.emplace_back(text);
                    reported_while_raising_.push_back(engine_.raising());
                },
        };
    }

    // The order matters. The task threads hold replies to calls, so they are joined before the
    // transport goes. The held requests go before the builder they came through, and the builder
    // goes before the shell it was constructed from. OleUninitialize comes last to balance SetUp,
    // once the windows are gone.
    void TearDown() override {
        join_task_answers();
        transport_.reset();
        held_.clear();
        builder_.reset();
        shell_.reset();
        OleUninitialize();
    }

    // The main window; its web view comes once the engine has run its completions.
    void build_window() {
        // The label "main" is what tests later pass to find_window(). Building only starts the
        // creation of the web view: until engine_.run_pending() has run the completions there is a
        // window without a page.
        auto built = builder_->build_window(
            platform::WindowDescription{
                .label = "main",
                .title = "KESTRUNE",
                .start_page = *url::Url::parse(kStartPage),
                .inner_size = {1280, 860},
                .minimum_size = {900, 600},
            },
            rule());
        ASSERT_TRUE(built) << built.error();
    }

    // The main window with its web view, the start page loaded as the engine loads it.
    void open_window() {
        // Plays the whole start. The pending completions create the environment and the
        // controller, the glue then asks for the start page exactly once, and the test raises that
        // load's events itself, because the request alone loads nothing in the scripted engine.
        // The ASSERT macros return from the function they stand in, which is why these helpers
        // return void.
        build_window();
        engine_.run_pending();
        ASSERT_NE(engine_.web_view(), nullptr);
        ASSERT_EQ(engine_.count("Navigate " + std::string(kStartPage)), 1u);
        ASSERT_TRUE(engine_.web_view()->navigate(std::wstring(kStartPageWide)));
        window_ = shell_->find_window("main");
        ASSERT_NE(window_, nullptr);
    }

    // The navigation rule as the application makes it: the service's pages stay, an outside link goes to the
    // opener (recorded here), and a frame's navigation opens nothing.
    platform::NavigationRule rule() {
        // The answers decide whether a navigation goes on: true lets it continue and false cancels
        // it. The two handlers differ on purpose, since the one for the top level records the
        // outside link before refusing it and the one for frames refuses without a trace.
        return platform::NavigationRule{
            .top_level =
                [this](std::string_view target) {
                    if (target.starts_with(kStartPage)) {
                        return true;
                    }
                    opened_.emplace_back(target);
                    // Notes whether the rule was consulted while an engine event was being
                    // handled. An opener can use the same question to decide whether it has to
                    // wait until the handler has returned.
                    handed_over_inside_an_event_.push_back(EngineEventScope::active());
                    return false;
                },
            .top_level_unprompted = nullptr,
            .frame = [](std::string_view target) { return target.starts_with(kStartPage); },
            .before_placed = nullptr,
        };
    }

    // Command requests reach the application's command transport, as in the application, unless the test
    // holds them to answer later.
    void receive(transport::Request request) {
        // A held request keeps its responder, so the page's call stays unanswered until the test
        // calls held_[n].responder->answer(). The transport never sees a held request, so routed_
        // does not count it.
        if (hold_requests_) {
            held_.push_back(std::move(request));
            return;
        }
        // Made at the first command and kept from then on, because an upload in parts spans
        // several requests and the transport remembers the parts between them.
        if (!transport_) {
            transport_ =
                std::make_unique<transport::CommandTransport>(log_, app::main_capability(kIdentity), router_);
        }
        transport_->receive(std::move(request));
    }

    // Pumps the main thread for `duration`, as the application's loop would.
    void pump_for(std::chrono::milliseconds duration) {
        // The predicate ends the wait by the clock, and the limit passed beside it lies a second
        // later, so that it does not cut the wait short: 1500 ms gives a limit of 2500 ms.
        const auto until = std::chrono::steady_clock::now() + duration;
        testing::pump_messages_until([&] { return std::chrono::steady_clock::now() >= until; },
                                     static_cast<DWORD>(duration.count()) + 1000);
        // Timers that fired during the wait may have asked the engine for something new. Running
        // its completions here lets a test that expects nothing to happen see such work too.
        engine_.run_pending();
    }

    // Valid once the engine has made a web view, which open_window() asserts. It asks the engine
    // each time, so a test that restarts the browser does not hold on to a reference from before.
    fakes::WebView& web_view() { return *engine_.web_view(); }

    // Members are destroyed in reverse order, so the log, the engine and the loader come before
    // the shell and the builder that are given them and outlive both, even when TearDown has not
    // reset everything.
    RecordingLog log_;
    fakes::ScriptedEngine engine_;
    WebView2Loader loader_ = fakes::ScriptedEngine::loader();
    std::unique_ptr<Win32Shell> shell_;
    std::unique_ptr<WebViewWindowBuilder> builder_;
    std::shared_ptr<platform::Window> window_;
    std::vector<std::string> opened_;
    // Grows together with opened_: entry n tells whether link n was handed over inside an engine
    // event.
    std::vector<bool> handed_over_inside_an_event_;
    std::vector<std::string> reported_;
    std::vector<bool> reported_while_raising_;
    bool hold_requests_ = false;
    std::vector<transport::Request> held_;
    // The page's fetch, as the runtime runs it, pumping the main thread while it waits.
    fakes::Fetched fetch(fakes::PageFetch page_fetch) {
        // The answer to a call may need messages on this thread, so the wait pumps them instead of
        // blocking. After ten seconds the wait gives up rather than hanging the test.
        return fakes::page_fetch(engine_, web_view(), page_fetch, [](std::function<bool()> done) {
            return testing::pump_messages_until(std::move(done), 10000);
        });
    }

    // A call as the page script posts it once the command scheme has failed in its document; the host's
    // reply message, once it has come.
    std::optional<nlohmann::json> call_by_message(const std::wstring& source, const std::string& command,
                                                  const std::map<std::string, std::string>& headers,
                                                  const std::string& body) {
        // Counting up before use makes the ids of a fixture start at 1 and never repeat, so a
        // reply can be matched to its call even though the replies to earlier calls stay in the
        // list.
        const int id = ++message_ids_;
        web_view().post_web_message(source, nlohmann::json{{"kestrune", "call"},
                                                           {"id", id},
                                                           {"command", command},
                                                           {"headers", headers},
                                                           {"body", base64_of(body)}}
                                                .dump());
        std::optional<nlohmann::json> reply;
        testing::pump_messages_until(
            [&] {
                // Goes through all messages from the beginning at each check, as the web view
                // keeps those already seen. A message without an id reads as 0 and cannot match,
                // because the ids start at 1.
                for (const auto& posted : web_view().messages_to_page) {
                    auto message = nlohmann::json::parse(posted);
                    if (message.value("kestrune", "") == "reply" && message.value("id", 0) == id) {
                        reply = std::move(message);
                        return true;
                    }
                }
                return false;
            },
            5000);
        // Empty when no matching reply came within the five seconds, so a caller has to look
        // before it dereferences.
        return reply;
    }
    // Turns each three bytes into four characters of six bits and pads a short last group with
    // "=". For "RIFF", the bytes 52 49 46 hex split into 20, 36, 37 and 6, giving "UklG". The
    // single byte 46 left over gives 17 and 32, then two pads: "Rg==". An empty body gives an
    // empty text.
    static std::string base64_of(const std::string& bytes) {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        for (std::size_t at = 0; at < bytes.size(); at += 3) {
            // The cast to an unsigned byte comes before the shift. A plain char of 0x80 or more
            // may be negative, and its sign bits would spill over the rest of the group. The
            // upload test sends all byte values and would notice.
            std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
            // Counts the bytes from this group on, including the first. The lines below use it to
            // read the second and third byte only where they exist and to choose between a
            // character and a pad.
            const std::size_t left = bytes.size() - at;
            group |= left > 1 ? static_cast<std::uint8_t>(bytes[at + 1]) << 8 : 0;
            group |= left > 2 ? static_cast<std::uint8_t>(bytes[at + 2]) : 0;
            text += kAlphabet[(group >> 18) & 63];
            text += kAlphabet[(group >> 12) & 63];
            text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
            text += left > 2 ? kAlphabet[group & 63] : '=';
        }
        return text;
    }
    int message_ids_ = 0;

    // Takes the threads out under the lock and joins them outside it, so the router is not blocked
    // from adding another while this waits. A second call finds an empty list and does nothing,
    // which lets a test join early and TearDown join again.
    void join_task_answers() {
        std::vector<std::thread> tasks;
        {
            std::lock_guard lock(tasks_mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) {
            task.join();
        }
    }

    // Every call is answered "done": at once, or (answer_on_tasks_) from a task's thread a moment later,
    // while the main thread goes on.
    std::atomic<int> routed_ = 0;
    // Set by a test before it sends calls. It moves each answer to a thread of its own, so that
    // replies come back to the glue from outside the main thread.
    bool answer_on_tasks_ = false;
    std::mutex tasks_mutex_;
    // Each thread has to be joined before this vector is destroyed, because destroying a joinable
    // std::thread ends the process.
    std::vector<std::thread> tasks_;
    // Stands where the application's commands would be. Whatever the glue or the transport refuses
    // does not get here, so routed_ is the tests' proof that a refused call ran nothing. The
    // answer is a JSON string, quotes included, which is why bodies are compared with "\"done\""
    // and not the bare word.
    kestrune::fakes::FunctionRouter router_{[this](base::Call& call) {
        ++routed_;
        if (!answer_on_tasks_) {
            call.reply.send(base::Reply(std::string(R"("done")")));
            return true;
        }
        std::lock_guard lock(tasks_mutex_);
        // The reply is moved into the thread, since the call it belongs to ends when this function
        // returns. The lambda is mutable because a captured object is otherwise const inside it.
        tasks_.emplace_back(
            [reply = std::move(call.reply)]() mutable { reply.send(base::Reply(std::string(R"("done")"))); });
        return true;
    }};
    // Declared after router_, which it is constructed with, so it is destroyed first.
    std::unique_ptr<transport::CommandTransport> transport_;
};

// ---- section: preflight ----

TEST_F(ScriptedEngineTest, APreflightFromThePageIsAllowedAndTheCallAfterItIsAnswered) {
    open_window();
    auto preflight = web_view().request(L"OPTIONS", L"kestrune-ipc://localhost/save_sample",
                                        {{L"Origin", L"https://farrowdeck.com"},
                                         {L"Access-Control-Request-Method", L"POST"},
                                         {L"Access-Control-Request-Headers", L"content-type,x-file-name"}});
    // Checked without pumping any messages: the preflight has to be answered before the engine's
    // event handler returns, unlike the command further down, for which the test waits.
    ASSERT_EQ(preflight->responses_set, 1);
    EXPECT_EQ(preflight->deferral().completed, 1);
    EXPECT_EQ(preflight->deferral().completed_on, std::this_thread::get_id());
    const fakes::MadeResponse* allowed = preflight->response();
    EXPECT_EQ(allowed->status, 204);
    EXPECT_EQ(allowed->reason, L"No Content");
    // The whole block is compared, so a header that is added, dropped or moved fails the test. The
    // page asked for "content-type,x-file-name", and the answer lists the same two names separated
    // by a comma and a space. "Vary: Origin" goes with an answer that names the one origin that
    // asked.
    EXPECT_EQ(allowed->headers,
              L"Cache-Control: no-store\r\n"
              L"Access-Control-Allow-Origin: https://farrowdeck.com\r\n"
              L"Access-Control-Allow-Methods: POST\r\n"
              L"Access-Control-Allow-Headers: content-type, x-file-name\r\n"
              L"Access-Control-Max-Age: 7200\r\n"
              L"Vary: Origin");

    auto call =
        web_view().request(L"POST", L"kestrune-ipc://localhost/get_settings",
                           {{L"Origin", L"https://farrowdeck.com"}, {L"Content-Type", L"application/json"}},
                           fakes::memory_stream("{}"));
    // The command's answer may reach the engine through a message to the main thread, so the loop
    // has to run before it can be seen.
    ASSERT_TRUE(testing::pump_messages_until([&] { return call->responses_set == 1; }));
    EXPECT_EQ(call->response()->status, 200);
    EXPECT_EQ(call->response()->body, R"("done")");
    EXPECT_EQ(call->deferral().completed_on, std::this_thread::get_id());
}

TEST_F(ScriptedEngineTest, APreflightFromAFrameOfAnotherSiteGetsNoCorsHeader) {
    open_window();
    auto preflight = web_view().request(L"OPTIONS", L"kestrune-ipc://localhost/save_sample",
                                        {{L"Origin", L"https://example.com"},
                                         {L"Access-Control-Request-Method", L"POST"},
                                         {L"Access-Control-Request-Headers", L"content-type"}});
    ASSERT_EQ(preflight->responses_set, 1);
    EXPECT_EQ(preflight->response()->status, 403);
    // Searching for the common start of the names covers them all at once. Without any of these
    // headers a browser refuses the frame's call, whatever the status says.
    EXPECT_EQ(preflight->response()->headers.find(L"Access-Control"), std::wstring::npos)
        << std::string(preflight->response()->headers.begin(), preflight->response()->headers.end());
}

// ---- section: the page's fetch, as strict as the runtime ----

const std::vector<fakes::Header> kJsonCall = {{L"Content-Type", L"application/json"}};

// The length is passed separately and must equal the size of the body sent with it. For a body of
// 7 bytes in two parts, the calls are offset 0 with length 4 and offset 4 with length 3. Both
// carry the same call name, by which the parts are joined.
std::vector<fakes::Header> part_headers(const wchar_t* call, std::uint64_t offset, std::uint64_t total,
                                        std::size_t length) {
    return {{L"Content-Type", L"application/octet-stream"},  {L"x-kestrune-call", call},
            {L"x-kestrune-offset", std::to_wstring(offset)}, {L"x-kestrune-length", std::to_wstring(length)},
            {L"x-kestrune-total", std::to_wstring(total)},   {L"x-file-name", L"kick.wav"}};
}

TEST_F(ScriptedEngineTest, ThePagesCallsPassTheRegistrationThePreflightAndTheCorsCheck) {
    open_window();
    const auto json =
        fetch({.uri = L"kestrune-ipc://localhost/get_settings", .headers = kJsonCall, .body = "{}"});
    // Dereferencing in the message is fine here, because the framework evaluates what follows <<
    // only when the expectation has failed, and then there is an error to show.
    EXPECT_EQ(json.network_error, std::nullopt) << *json.network_error;
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.body, R"("done")");
    EXPECT_EQ(json.preflights, 1) << "application/json is not a simple request";

    // A raw body in two parts: the first acknowledged, the last answered with the reply.
    const auto first = fetch({.uri = L"kestrune-ipc://localhost/save_sample",
                              .headers = part_headers(L"p1", 0, 7, 4),
                              .body = "RIFF"});
    EXPECT_EQ(first.network_error, std::nullopt) << *first.network_error;
    EXPECT_EQ(first.status, 202);
    const auto last = fetch({.uri = L"kestrune-ipc://localhost/save_sample",
                             .headers = part_headers(L"p1", 4, 7, 3),
                             .body = "wav"});
    EXPECT_EQ(last.network_error, std::nullopt) << *last.network_error;
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.body, R"("done")");
    // Three fetches but two commands: the JSON call is one, and the upload counts once, when its
    // last part has arrived. The 202 for the first part comes without the router being asked.
    EXPECT_EQ(routed_, 2);

    // A refusal of the page's call still passes the CORS check, so the page reads why.
    const auto refused =
        fetch({.uri = L"kestrune-ipc://localhost/no_such_command", .headers = kJsonCall, .body = "{}"});
    EXPECT_EQ(refused.network_error, std::nullopt) << *refused.network_error;
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(routed_, 2);
}

TEST_F(ScriptedEngineTest, WhatTheRuntimeRefusesNeverReachesTheCommands) {
    open_window();
    // The number of requests raised tells who stopped the call. With 0 the runtime refused it by
    // the scheme's registration and the glue saw nothing. With 1 the glue was given a single
    // request and the call itself did not follow. The last case shows that being listed in the
    // registration is not enough: the origin also has to be the page's.
    const struct {
        const char* name;
        fakes::PageFetch fetch;
        int requests_raised;  // requests the glue was given
    } cases[] = {
        {"a page of an origin the registration does not list",
         {.origin = L"https://example.com",
          .uri = L"kestrune-ipc://localhost/get_settings",
          .headers = kJsonCall},
         0},
        {"a header the preflight's answer does not list",
         {.uri = L"kestrune-ipc://localhost/get_settings",
          .headers = {{L"Content-Type", L"application/json"}, {L"x-other", L"1"}}},
         1},
        {"a frame of the other service host, which the registration lists, in the page",
         {.origin = L"https://www.farrowdeck.com",
          .uri = L"kestrune-ipc://localhost/get_settings",
          .headers = kJsonCall},
         1},
    };
    for (const auto& c : cases) {
        const auto fetched = fetch(c.fetch);
        EXPECT_TRUE(fetched.network_error.has_value()) << c.name << ": " << fetched.status;
        EXPECT_EQ(fetched.requests_raised, c.requests_raised) << c.name;
    }
    EXPECT_EQ(routed_, 0);
}

TEST_F(ScriptedEngineTest, ACallWithoutItsOriginHeaderIsRefusedWithALogLineSayingWhyAndNeverAdmitted) {
    open_window();
    // The missing header has to be caught both on a preflight and on a call that comes without
    // one. Each round logs one line, hence the two expected below.
    for (const bool preflight : {true, false}) {
        const auto fetched = fetch({.uri = L"kestrune-ipc://localhost/get_settings",
                                    .headers = kJsonCall,
                                    .body = "{}",
                                    .runtime_sends_origin = false,
                                    .runtime_sends_preflight = preflight});
        EXPECT_TRUE(fetched.network_error.has_value()) << "preflight " << preflight << ": " << fetched.status;
    }
    EXPECT_EQ(routed_, 0);
    EXPECT_EQ(log_.count_containing("without its Origin header"), 2u);
}

TEST_F(ScriptedEngineTest, TheRuntimeReadsEachAnswerLaterOnAThreadOfItsOwn) {
    open_window();
    hold_requests_ = true;
    auto call =
        web_view().request(L"POST", L"kestrune-ipc://localhost/get_settings",
                           {{L"Origin", L"https://farrowdeck.com"}, {L"Content-Type", L"application/json"}},
                           fakes::memory_stream("{}"));
    ASSERT_EQ(held_.size(), 1u);
    {
        transport::Answer answer{200, R"({"libraryFolder":"C:\\samples"})"};
        // The answer is given while the transport's object is still alive, and the body is read
        // after the block. The glue therefore has to keep bytes of its own, because a pointer into
        // this answer would dangle by then.
        held_[0].responder->answer(answer);
    }  // the answer the transport gave is gone before the engine reads it
    held_.clear();
    ASSERT_NE(call->response(), nullptr);
    EXPECT_EQ(call->response()->body, R"({"libraryFolder":"C:\\samples"})");
    // The scripted engine reads the body from another thread, as the runtime may, so the stream
    // handed to it must not depend on the main thread.
    EXPECT_NE(call->response_read_on(), std::this_thread::get_id());
}

TEST_F(ScriptedEngineTest, AnswersFromTasksRaceTheMainThreadAndEveryEngineObjectStaysOnIt) {
    open_window();
    answer_on_tasks_ = true;
    constexpr int kCalls = 400;
    std::vector<ComPtr<fakes::RequestedEvent>> calls;
    for (int i = 0; i < kCalls; ++i) {
        calls.push_back(web_view().request(
            L"POST", L"kestrune-ipc://localhost/get_settings",
            {{L"Origin", L"https://farrowdeck.com"}, {L"Content-Type", L"application/json"}},
            fakes::memory_stream("{}")));
        // After each eighth call the loop runs for about a millisecond, 50 times over the 400
        // calls. The predicate never holds, so the time limit ends the pump. Answers thereby
        // arrive between new requests and not just after the last one.
        if (i % 8 == 7) {
            testing::pump_messages_until([] { return false; }, 1);
        }
    }
    ASSERT_TRUE(testing::pump_messages_until(
        [&] { return std::ranges::all_of(calls, [](const auto& call) { return call->answered(); }); }));
    // After this no task thread runs any more, so the releases recorded below are complete and can
    // be read without a lock.
    join_task_answers();
    for (const auto& call : calls) {
        ASSERT_NE(call->response(), nullptr);
        EXPECT_EQ(call->response()->body, R"("done")");
        EXPECT_EQ(call->deferral().completed_on, std::this_thread::get_id());
    }
    transport_.reset();  // lets go of what the calls left
    // The engine's objects belong to the main thread, and that includes letting go of them. A
    // reference dropped on a task's thread, for example by a captured event, would be counted here
    // even if the response itself was set on the right thread.
    std::size_t off_main = 0;
    for (const auto& call : calls) {
        for (const auto released_on : call->released_on) {
            off_main += released_on != std::this_thread::get_id() ? 1 : 0;
        }
        for (const auto released_on : call->deferral().released_on) {
            off_main += released_on != std::this_thread::get_id() ? 1 : 0;
        }
    }
    EXPECT_EQ(off_main, 0u);
    for (const auto& call : engine_.calls()) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.what;
    }
}

// ---- section: the second channel ----

// The scheme fails in this document in each of the ways runtimes are reported to fail it; the page script
// then sends the calls as web messages, and every command is served that way, with the same answers.
TEST_F(ScriptedEngineTest, WhenTheSchemeFailsEveryCommandIsServedOverWebMessages) {
    open_window();
    // Each entry breaks the scheme at a different point: the runtime refuses the fetch, the origin
    // is missing, or the body is gone. In all three the page must see a network error and not a
    // status, since that error is its sign to change channels.
    const struct {
        const char* name;
        fakes::PageFetch fetch;
    } failures[] = {
        {"a refused fetch",
         {.uri = L"kestrune-ipc://localhost/get_settings",
          .headers = kJsonCall,
          .body = "{}",
          .runtime_refuses = true}},
        {"no Origin header",
         {.uri = L"kestrune-ipc://localhost/get_settings",
          .headers = kJsonCall,
          .body = "{}",
          .runtime_sends_origin = false}},
        {"a lost body",
         {.uri = L"kestrune-ipc://localhost/save_sample",
          .headers = part_headers(L"l1", 0, 4, 4),
          .body = "RIFF",
          .runtime_loses_body = true}},
    };
    for (const auto& failure : failures) {
        EXPECT_TRUE(fetch(failure.fetch).network_error.has_value()) << failure.name;
    }
    EXPECT_EQ(routed_, 0) << "no command ran before the page moved";
    // Of the three failures only the lost body may log this line. The upload announces 4 bytes, so
    // an empty body can be told from a call that has none.
    EXPECT_EQ(log_.count_containing("without its body"), 1u);

    const std::wstring page(kStartPageWide);
    const std::map<std::string, std::string> json{{"content-type", "application/json"}};
    for (const char* command :
         {"get_settings", "set_duplicate_mode", "choose_download_folder", "reset_download_folder",
          "open_library_folder", "has_drag_file", "start_sample_drag", "take_auth_code", "open_external"}) {
        const auto reply = call_by_message(page, command, json, "{}");
        ASSERT_TRUE(reply.has_value()) << command;
        EXPECT_EQ((*reply)["status"], 200) << command;
        EXPECT_EQ((*reply)["body"], R"("done")") << command;
    }
    // A raw body in parts, every byte value included.
    std::string sample(300, '\0');
    // The value wraps after 255, so byte 256 is 0 again. The first part of 256 bytes holds each
    // value once, including zero and those above 127, and the second part holds 0 to 43.
    for (std::size_t i = 0; i < sample.size(); ++i) {
        sample[i] = static_cast<char>(i);
    }
    const std::map<std::string, std::string> first{{"content-type", "application/octet-stream"},
                                                   {"x-kestrune-call", "m1"},
                                                   {"x-kestrune-offset", "0"},
                                                   {"x-kestrune-length", "256"},
                                                   {"x-kestrune-total", "300"},
                                                   {"x-file-name", "kick.wav"}};
    // Copies the first part's headers and changes just the offset and the length, so both carry
    // the same call name and total: 256 + 44 = 300.
    auto last = first;
    last["x-kestrune-offset"] = "256";
    last["x-kestrune-length"] = "44";
    EXPECT_EQ((*call_by_message(page, "save_sample", first, sample.substr(0, 256)))["status"], 202);
    const auto saved = call_by_message(page, "save_sample", last, sample.substr(256));
    EXPECT_EQ((*saved)["status"], 200);
    EXPECT_EQ((*saved)["body"], R"("done")");
    // An upload whose only part is also its last: offset 0 and length 4 of a total of 4, so it
    // gets its reply at once and no 202.
    const auto prepared = call_by_message(page, "prepare_drag",
                                          {{"content-type", "application/octet-stream"},
                                           {"x-kestrune-call", "m2"},
                                           {"x-kestrune-offset", "0"},
                                           {"x-kestrune-length", "4"},
                                           {"x-kestrune-total", "4"},
                                           {"x-file-name", "kick.wav"},
                                           {"x-sample-id", "123e4567-e89b-12d3-a456-426614174000"}},
                                          "RIFF");
    EXPECT_EQ((*prepared)["status"], 200);
    // Nine JSON commands, one upload in two parts and one upload in a single part make 11. Neither
    // the acknowledged first part nor the failed fetches at the start count.
    EXPECT_EQ(routed_, 11);
    // A refusal reads as it would over the scheme.
    const auto unknown = call_by_message(page, "no_such_command", json, "{}");
    EXPECT_EQ((*unknown)["status"], 404);
    // Thirteen messages were sent by now, and the switch to this channel still leaves one line in
    // the log.
    EXPECT_EQ(log_.count_containing("the page sends its calls as web messages"), 1u) << "logged once";
    for (const auto& call : engine_.calls()) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.what;
    }
}

TEST_F(ScriptedEngineTest, TheSecondChannelServesOnlyTheTopLevelDocumentOfTheTrustedPage) {
    open_window();
    const std::map<std::string, std::string> json{{"content-type", "application/json"}};
    // The second and third sources share the page's origin. Comparing origins would let them
    // through, so the sender's full address has to be held against the document now shown.
    const struct {
        const char* name;
        std::wstring source;
        int status;
    } refused[] = {
        {"a frame of another origin", L"https://example.com/frame", 403},
        {"a frame of the page's own origin", L"https://farrowdeck.com/kestrune/embedded", 403},
        {"a document the page has left", L"https://farrowdeck.com/kestrune/before", 403},
    };
    for (const auto& c : refused) {
        const auto reply = call_by_message(c.source, "get_settings", json, "{}");
        ASSERT_TRUE(reply.has_value()) << c.name;
        EXPECT_EQ((*reply)["status"], c.status) << c.name;
    }
    // The page cannot name an origin of its own in the headers it sends.
    const auto spoofed =
        call_by_message(L"https://example.com/frame", "get_settings",
                        {{"content-type", "application/json"}, {"origin", "https://farrowdeck.com"}}, "{}");
    EXPECT_EQ((*spoofed)["status"], 403);
    EXPECT_EQ(routed_, 0);
    // Messages that are not calls are left alone, and a body that is not base64 is refused.
    const std::size_t replies = web_view().messages_to_page.size();
    web_view().post_web_message(std::wstring(kStartPageWide), R"({"hello":1})");
    web_view().post_web_message(std::wstring(kStartPageWide), R"("text")");
    web_view().post_web_message(std::wstring(kStartPageWide), R"({"kestrune":1,"id":"x"})");
    web_view().post_web_message(std::wstring(kStartPageWide), R"([{"kestrune":"call"}])");
    web_view().post_web_message(std::wstring(kStartPageWide), "not json");
    EXPECT_EQ(web_view().messages_to_page.size(), replies);
    // This message is marked as a call and has an id, so its sender is waiting and gets a 400. The
    // same holds for the next one, whose command, headers and body have the wrong JSON types. They
    // must be refused without an exception leaving the engine's handler.
    web_view().post_web_message(
        std::wstring(kStartPageWide),
        R"({"kestrune":"call","id":99,"command":"get_settings","headers":{},"body":"not base64!"})");
    ASSERT_EQ(web_view().messages_to_page.size(), replies + 1);
    EXPECT_EQ(nlohmann::json::parse(web_view().messages_to_page.back())["status"], 400);
    web_view().post_web_message(std::wstring(kStartPageWide),
                                R"({"kestrune":"call","id":100,"command":7,"headers":[],"body":null})");
    ASSERT_EQ(web_view().messages_to_page.size(), replies + 2);
    EXPECT_EQ(nlohmann::json::parse(web_view().messages_to_page.back())["status"], 400);
    EXPECT_EQ(routed_, 0);
}

// ---- section: process failures ----

TEST_F(ScriptedEngineTest, AnUnresponsivePageIsKept) {
    open_window();
    // Remembers how many engine calls there were, so that calls_since() shows just those made in
    // response to what follows. Other tests use the same device.
    const std::size_t before = engine_.calls().size();
    // Raised every few seconds while a script runs long.
    for (int i = 0; i < 4; ++i) {
        web_view().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    }
    pump_for(1500ms);  // longer than the first reload's pause
    EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{});
    EXPECT_EQ(engine_.environments_made, 1);
}

TEST_F(ScriptedEngineTest, ACrashedPageIsReloadedAfterAPause) {
    open_window();
    const std::size_t before = engine_.calls().size();
    web_view().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    // The failure event has returned and nothing has been asked of the engine yet. The reload
    // comes from the message loop later, which the next line waits for.
    EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{}) << "not at once";
    ASSERT_TRUE(testing::pump_messages_until([&] { return engine_.calls().size() > before; }));
    // Comparing the whole list also proves that there was one reload and no other call, such as a
    // new environment.
    EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{"Navigate " + std::string(kStartPage)});
}

TEST_F(ScriptedEngineTest, ABrowserThatKeepsEndingIsRestartedAFewTimesThenShowsTheFailurePageOnce) {
    open_window();
    // Three restarts in a row, each after a longer pause, each loading the start page.
    for (int restart = 1; restart <= 3; ++restart) {
        // The environment made by open_window() counts as the first, so restart 1 is seen as 2
        // environments and restart 3 as 4. The limit of 15 seconds leaves room for pauses that
        // grow with each restart.
        web_view().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        ASSERT_TRUE(
            testing::pump_messages_until([&] { return engine_.environments_made == restart + 1; }, 15000))
            << "restart " << restart;
        engine_.run_pending();
        EXPECT_EQ(engine_.count("Navigate " + std::string(kStartPage)),
                  static_cast<std::size_t>(restart + 1));
        // Plays the load the glue has just asked for. The count of restarts goes on in spite of
        // it, as the fourth failure below shows, so a page that loads and ends soon after cannot
        // keep the restarts going forever.
        web_view().navigate(std::wstring(kStartPageWide));
    }
    // The fourth in a row: one more browser, which shows the failure page instead.
    web_view().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    // The first environment, three restarts and one more for the failure page make 5. The start
    // page was asked for by the first four of them.
    ASSERT_TRUE(testing::pump_messages_until([&] { return engine_.environments_made == 5; }));
    engine_.run_pending();
    EXPECT_EQ(engine_.count("Navigate " + std::string(kStartPage)), 4u);
    EXPECT_EQ(engine_.count_starting(kFailurePagePrefix), 1u);
    // When that one ends too, nothing is started again.
    web_view().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    // Waits before checking that the number stays at 5, since a restart would come after a pause
    // and not at once.
    pump_for(1500ms);
    EXPECT_EQ(engine_.environments_made, 5);
    for (const auto& call : engine_.calls()) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.what;
    }
}

// ---- section: load outcomes ----

TEST_F(ScriptedEngineTest, TheServicesOwnErrorPageStaysAndOnlyALoadThatNeverReachedItShowsTheOfflinePage) {
    open_window();
    struct Case {
        const char* name;
        LoadEnd end;
        bool offline_page;
    };
    // What decides is whether a response came, not whether the load succeeded. An HTTP error has a
    // page of its own to show. The two credential cases have no response either, yet the server or
    // proxy was reached, so the offline page would be wrong there.
    const Case cases[] = {
        {"404", LoadEnd::http_error(404), false},
        {"500", LoadEnd::http_error(500), false},
        {"503", LoadEnd::http_error(503), false},
        {"credentials",
         LoadEnd::no_response(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED),
         false},
        {"proxy credentials",
         LoadEnd::no_response(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED), false},
        {"no network", LoadEnd::no_response(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED), true},
        {"unreachable", LoadEnd::no_response(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT), true},
    };
    for (const Case& c : cases) {
        const std::size_t before = engine_.calls().size();
        web_view().navigate(std::wstring(kStartPageWide) + L"/library", c.end);
        const auto calls = engine_.calls_since(before);
        if (c.offline_page) {
            ASSERT_EQ(calls.size(), 1u) << c.name;
            // This also guards the next step, which cuts "Navigate " off the recorded call to get
            // the address and loads it as the engine would. The failure page must pass the
            // navigation rule although rule() knows just the service's pages.
            ASSERT_TRUE(calls[0].starts_with(kFailurePagePrefix)) << c.name << ": " << calls[0];
            // The failure page itself loads, as the glue asked.
            EXPECT_TRUE(
                web_view().navigate(wide_text(calls[0].substr(std::string_view("Navigate ").size()))));
        } else {
            EXPECT_EQ(calls, std::vector<std::string>{}) << c.name;
        }
    }
}

// Both loads end with an error status although nothing is wrong with the connection. The first has
// a response with status 200 and the second has none, so a check for a missing response would not
// be enough to keep the offline page away.
TEST_F(ScriptedEngineTest, AStoppedOrCancelledLoadShowsNothing) {
    open_window();
    const std::size_t before = engine_.calls().size();
    // window.stop() once the response had come, and a load the page stopped or replaced before it.
    web_view().navigate_and_abort(std::wstring(kStartPageWide) + L"/a",
                                  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 200);
    web_view().navigate_and_abort(std::wstring(kStartPageWide) + L"/b",
                                  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
    EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{});
}

// ---- section: focus ----

TEST_F(ScriptedEngineTest, ThePageTakesTheKeyboardWhenAttachedAndWheneverTheFrameIsFocusedOrActivated) {
    open_window();
    EXPECT_EQ(engine_.count("MoveFocus programmatic"), 1u) << "once the controller is attached";
    // The shell hands out the platform's window type, and the frame's handle is reached through
    // the concrete one.
    auto* window = dynamic_cast<WebViewWindow*>(window_.get());
    ASSERT_NE(window, nullptr);
    const HWND frame = window->handle();
    // SendMessageW returns after the window procedure has handled the message, so the effect can
    // be checked on the next line without pumping.
    SendMessageW(frame, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(engine_.count("MoveFocus programmatic"), 2u) << "WM_SETFOCUS";
    // The number is a lower bound here: Windows' default handling of an activation sets the focus
    // as well, which can lead to another MoveFocus.
    SendMessageW(frame, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_GE(engine_.count("MoveFocus programmatic"), 3u) << "activated (Alt+Tab)";
    const std::size_t activated = engine_.count("MoveFocus programmatic");
    SendMessageW(frame, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    // The high word of the parameter is nonzero while the window is minimised. Such an activation,
    // like a deactivation before it, must not move the focus into a page that is not shown.
    SendMessageW(frame, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);  // activated while minimised
    EXPECT_EQ(engine_.count("MoveFocus programmatic"), activated);
    for (const auto& call : engine_.calls()) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.what;
    }
}

// ---- section: moves ----

TEST_F(ScriptedEngineTest, TheEngineIsToldEachTimeTheFrameMoves) {
    open_window();
    auto* window = dynamic_cast<WebViewWindow*>(window_.get());
    ASSERT_NE(window, nullptr);
    const HWND frame = window->handle();
    const std::size_t before = engine_.count("NotifyParentWindowPositionChanged");
    // For WM_MOVING the parameter is a pointer to the drag rectangle, which the window procedure
    // may change, so it has to be a live and writable RECT.
    RECT dragged{10, 10, 900, 700};
    SendMessageW(frame, WM_MOVING, 0, reinterpret_cast<LPARAM>(&dragged));
    EXPECT_EQ(engine_.count("NotifyParentWindowPositionChanged"), before + 1) << "WM_MOVING";
    // The width and height of 0 are ignored because of SWP_NOSIZE, so this changes the position
    // alone and sends WM_MOVE before it returns.
    SetWindowPos(frame, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GE(engine_.count("NotifyParentWindowPositionChanged"), before + 2) << "WM_MOVE";
}

// ---- section: minimised ----

TEST_F(ScriptedEngineTest, AMinimisedWindowHidesItsPageAndARestoredOrMaximisedOneShowsIt) {
    open_window();
    auto* window = dynamic_cast<WebViewWindow*>(window_.get());
    ASSERT_NE(window, nullptr);
    const HWND frame = window->handle();
    EXPECT_EQ(web_view().visibility_state(), "visible");
    // Leaves the minimised state both by restoring and by maximising, and goes back to it each
    // time. A handler that recognised only one of the two would leave the page hidden at one of
    // these steps.
    const struct {
        int show;
        const char* state;
    } steps[] = {
        {SW_MINIMIZE, "hidden"},  {SW_RESTORE, "visible"}, {SW_MINIMIZE, "hidden"},
        {SW_MAXIMIZE, "visible"}, {SW_MINIMIZE, "hidden"}, {SW_RESTORE, "visible"},
    };
    for (const auto& step : steps) {
        ShowWindow(frame, step.show);
        EXPECT_EQ(web_view().visibility_state(), step.state) << "after ShowWindow " << step.show;
    }
    // A resize of the shown window tells the engine nothing new.
    const std::size_t shown = engine_.count("IsVisible on");
    SetWindowPos(frame, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(engine_.count("IsVisible on"), shown);
    for (const auto& call : engine_.calls()) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.what;
    }
}

// ---- section: new windows ----

TEST_F(ScriptedEngineTest, ANewWindowRequestIsHandledAndOpensNothing) {
    open_window();
    const std::size_t before = engine_.calls().size();
    // A target="_blank" link the page did not take over, and a page's own pop-up.
    EXPECT_TRUE(web_view().request_new_window(L"https://example.com/news", true));
    EXPECT_TRUE(web_view().request_new_window(L"mailto:someone@example.com", true));
    EXPECT_TRUE(web_view().request_new_window(L"https://example.com/popup", false));
    pump_for(100ms);
    // rule() would have recorded these addresses, as none starts with the start page. An empty
    // list therefore means that the request for a window does not go through the navigation rule
    // at all.
    EXPECT_EQ(opened_, std::vector<std::string>{}) << "no browser is started";
    EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{});
}

// ---- section: outside links ----

TEST_F(ScriptedEngineTest, TheRuleHandsOverALinkMarkedAsInsideTheEngineEventSoTheOpenerWaitsUntilAfterIt) {
    open_window();
    EXPECT_FALSE(web_view().navigate(L"mailto:someone@example.com"));
    EXPECT_EQ(opened_, std::vector<std::string>{"mailto:someone@example.com"});
    // The scope was active at the moment the rule was asked. The check after this one shows that
    // it has ended once the navigation call is back.
    EXPECT_EQ(handed_over_inside_an_event_, std::vector<bool>{true});
    EXPECT_FALSE(EngineEventScope::active()) << "only while the handler runs";
}

// ---- section: cancelled navigations ----

TEST_F(ScriptedEngineTest, ANavigationCancelledAtItsStartIsFollowedByNothingAndItsLinkGoesToTheOpener) {
    open_window();
    const std::size_t before = engine_.calls().size();
    EXPECT_FALSE(web_view().navigate(L"https://example.com/elsewhere"));
    pump_for(100ms);
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/elsewhere"});
    // The engine raised NavigationCompleted (OPERATION_CANCELED) for it: no failure page, no reload.
    EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{});
    // Both addresses have to stay, since the old document is still shown. Taking the new address
    // at the start of a navigation would be undone by no later event here.
    EXPECT_EQ(window_->current_address(), std::string(kStartPage));
    EXPECT_EQ(window_->committed_address(), std::string(kStartPage));

    // A frame's navigation to an outside link is cancelled too, and a frame opens nothing.
    EXPECT_FALSE(web_view().navigate_frame(L"https://example.com/framed"));
    pump_for(100ms);
    // Still the one link from the top-level navigation: the frame's target was refused without
    // being recorded.
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{});
}

TEST_F(ScriptedEngineTest, ACommandCallInFlightIsAnsweredAfterACancelledNavigation) {
    open_window();
    hold_requests_ = true;
    auto call =
        web_view().request(L"POST", L"kestrune-ipc://localhost/get_settings",
                           {{L"Origin", L"https://farrowdeck.com"}, {L"Content-Type", L"application/json"}},
                           fakes::memory_stream("{}"));
    ASSERT_EQ(held_.size(), 1u);
    EXPECT_EQ(call->responses_set, 0);

    // A cancelled navigation leaves the document in place, so its calls must not be ended as they
    // are when a new document loads. Both kinds are tried while the request is held.
    EXPECT_FALSE(web_view().navigate(L"https://example.com/elsewhere"));
    EXPECT_FALSE(web_view().navigate_frame(L"https://example.com/framed"));
    pump_for(100ms);
    EXPECT_EQ(call->responses_set, 0) << "the call is still the page's";

    // Answered later, from a task's thread.
    std::thread([&] { held_[0].responder->answer(transport::Answer{200, R"("late")"}); }).join();
    ASSERT_TRUE(testing::pump_messages_until([&] { return call->responses_set == 1; }));
    EXPECT_EQ(call->response()->status, 200);
    EXPECT_EQ(call->response()->body, R"("late")");
    EXPECT_EQ(call->deferral().completed, 1);
    EXPECT_EQ(call->deferral().completed_on, std::this_thread::get_id());
}

// ---- section: new documents ----

// A part of a raw body that the page sends in parts, as the page script sends it.
ComPtr<fakes::RequestedEvent> send_part(fakes::WebView& web_view, const wchar_t* call, std::uint64_t offset,
                                        std::uint64_t total, const std::string& part) {
    // Raises the request directly, without the checks that fetch() plays, so the test supplies the
    // Origin header itself. The announced length is taken from the part and cannot disagree with
    // it.
    return web_view.request(L"POST", L"kestrune-ipc://localhost/save_sample",
                            {{L"Origin", L"https://farrowdeck.com"},
                             {L"Content-Type", L"application/octet-stream"},
                             {L"x-kestrune-call", call},
                             {L"x-kestrune-offset", std::to_wstring(offset)},
                             {L"x-kestrune-length", std::to_wstring(part.size())},
                             {L"x-kestrune-total", std::to_wstring(total)},
                             {L"x-file-name", L"kick.wav"}},
                            fakes::memory_stream(part));
}

TEST_F(ScriptedEngineTest, ANewDocumentEndsTheUploadsOfTheOneBeforeAtOnce) {
    open_window();
    // Sends 4 of 12 bytes, so the upload stays open and the transport keeps the part.
    auto first = send_part(web_view(), L"c1", 0, 12, "kick");
    ASSERT_TRUE(testing::pump_messages_until([&] { return first->responses_set == 1; }));
    ASSERT_EQ(first->response()->status, 202) << "an intermediate part is acknowledged";
    ASSERT_EQ(transport_->calls_in_progress(), 1u);

    // The page reloads: the engine raises ContentLoading for the new document.
    ASSERT_TRUE(web_view().navigate(std::wstring(kStartPageWide)));
    // Checked without pumping: the new document's event calls new_document from the settings,
    // which ends the window's calls there and then. The address is the same as before, so it is
    // the load that counts and not a change of address.
    EXPECT_EQ(transport_->calls_in_progress(), 0u) << "the old document's upload still holds its buffer";

    // These 8 bytes at offset 4 would have completed the 12. The part is refused because its call
    // has ended, and so the two documents' bytes are never joined into one command.
    auto later = send_part(web_view(), L"c1", 4, 12, "wav.....");
    ASSERT_TRUE(testing::pump_messages_until([&] { return later->responses_set == 1; }));
    EXPECT_EQ(later->response()->status, 400);
    EXPECT_EQ(later->response()->body, R"("The upload of this call has already ended")");

    // The new document's own upload goes through.
    auto fresh = send_part(web_view(), L"c2", 0, 3, "hat");
    ASSERT_TRUE(testing::pump_messages_until([&] { return fresh->responses_set == 1; }));
    EXPECT_EQ(fresh->response()->status, 200);
    EXPECT_EQ(fresh->response()->body, R"("done")");
}

// ---- section: same-document navigations ----

TEST_F(ScriptedEngineTest, ASameDocumentNavigationChangesTheAddressButNotTheCommittedLoad) {
    open_window();
    const std::size_t before = engine_.calls().size();
    web_view().navigate_same_document(std::wstring(kStartPageWide) + L"#library");
    // The fragment shows in the current address, while the committed one names the load that
    // brought the document and stays without it.
    EXPECT_EQ(window_->current_address(), std::string(kStartPage) + "#library");
    EXPECT_EQ(window_->committed_address(), std::string(kStartPage));
    EXPECT_EQ(engine_.calls_since(before), std::vector<std::string>{});
}

// ---- section: creation ----

TEST_F(ScriptedEngineTest, AFailedCreationIsTriedOnceMoreFromANewEnvironment) {
    // Each attempt takes the next result from the front of its queue, and an empty queue means
    // success. A failed environment never gets as far as a controller: 2 environments, 1
    // controller. A failed controller is retried from a new environment too: 2 and 2.
    const struct {
        const char* name;
        std::deque<HRESULT> environments;
        std::deque<HRESULT> controllers;
        int environments_made;
        int controllers_made;
    } cases[] = {
        {"environment", {E_FAIL}, {}, 2, 1},
        {"controller", {}, {HRESULT_FROM_WIN32(ERROR_TIMEOUT)}, 2, 2},
    };
    for (const auto& c : cases) {
        engine_.environment_results = c.environments;
        engine_.controller_results = c.controllers;
        // The engine lives as long as the test and its counters go on from case to case, so each
        // case is measured by the difference.
        const int environments_before = engine_.environments_made;
        const int controllers_before = engine_.controllers_made;
        const std::size_t navigations_before = engine_.count("Navigate " + std::string(kStartPage));
        builder_ = std::make_unique<WebViewWindowBuilder>(*shell_, loader_, log_, settings());
        build_window();
        engine_.run_pending();
        EXPECT_EQ(engine_.environments_made - environments_before, c.environments_made) << c.name;
        EXPECT_EQ(engine_.controllers_made - controllers_before, c.controllers_made) << c.name;
        EXPECT_EQ(engine_.count("Navigate " + std::string(kStartPage)), navigations_before + 1) << c.name;
        // A start-up failure is reported from the message loop, so the list would be empty at this
        // point in any case. The pump gives a wrong report the time to appear.
        pump_for(100ms);
        EXPECT_EQ(reported_, std::vector<std::string>{}) << c.name;
        // The builder goes first and then the window, which frees the label "main" for the next
        // case.
        builder_.reset();
        shell_->remove_window(shell_->find_window("main").get());
    }
}

TEST_F(ScriptedEngineTest, ACreationThatCannotSucceedIsReportedOnceAfterTheEnginesHandlerReturned) {
    // An invalid state and an abort end the start after one environment, with no second try. In
    // the last case the first attempt uses up the environment's failure and the second gets an
    // environment but fails at the controller, hence 2.
    const struct {
        const char* name;
        std::deque<HRESULT> environments;
        std::deque<HRESULT> controllers;
        int environments_made;
    } cases[] = {
        {"invalid state", {HRESULT_FROM_WIN32(ERROR_INVALID_STATE)}, {}, 1},
        {"aborted", {}, {E_ABORT}, 1},
        {"failed twice", {E_FAIL}, {E_FAIL}, 2},
    };
    for (const auto& c : cases) {
        engine_.environment_results = c.environments;
        engine_.controller_results = c.controllers;
        const int environments_before = engine_.environments_made;
        reported_.clear();
        reported_while_raising_.clear();
        builder_ = std::make_unique<WebViewWindowBuilder>(*shell_, loader_, log_, settings());
        build_window();
        engine_.run_pending();
        EXPECT_EQ(engine_.environments_made - environments_before, c.environments_made) << c.name;
        // run_pending() has already run the failing completions, so an empty list here proves that
        // the report was put off. The pump below then delivers it.
        EXPECT_EQ(reported_, std::vector<std::string>{}) << c.name << ": not inside the handler";
        ASSERT_TRUE(testing::pump_messages_until([&] { return !reported_.empty(); })) << c.name;
        ASSERT_EQ(reported_.size(), 1u) << c.name;
        EXPECT_TRUE(reported_[0].starts_with("error while running KESTRUNE: the web view could not be "))
            << reported_[0];
        EXPECT_EQ(reported_while_raising_, std::vector<bool>{false}) << c.name;
        builder_.reset();
        shell_->remove_window(shell_->find_window("main").get());
    }
}

TEST_F(ScriptedEngineTest, AFailedCreationIsRetriedAgainAfterACreationThatSucceeded) {
    // Spends the one retry during the first start. The rest of the test shows that the successful
    // creation after it allows a new retry, because otherwise the second failure would be reported
    // as final.
    engine_.environment_results = {E_FAIL};
    open_window();
    EXPECT_EQ(engine_.environments_made, 2);
    // Much later the browser process ends, and the new environment fails once for a passing reason.
    engine_.environment_results = {E_FAIL};
    web_view().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    // The third environment is the restart after the browser ended, and it fails as scripted.
    // Running the completions makes the fourth.
    ASSERT_TRUE(testing::pump_messages_until([&] { return engine_.environments_made == 3; }, 15000));
    engine_.run_pending();
    EXPECT_EQ(engine_.environments_made, 4) << "tried once more";
    pump_for(100ms);
    EXPECT_EQ(reported_, std::vector<std::string>{});
    // One load from the start and one from the environment that succeeded after the restart. The
    // failed attempts in between asked for none.
    EXPECT_EQ(engine_.count("Navigate " + std::string(kStartPage)), 2u);
}

// Every call the glue makes to wire the web view can fail. What the application's rules stand on ends the
// start with the engine's code; what only recovers from failures is logged and the page loads.
TEST_F(ScriptedEngineTest, EachWiringCallThatFailsIsAStartUpErrorWithItsCodeOrALoggedFailure) {
    // Exactly one of the two texts applies per row. A null "reported" marks the calls whose
    // failure the application can live with, and the branch below chooses its checks by it.
    const struct {
        const char* call;
        const char* reported;  // nullptr: logged, and the start page loads
        const char* logged;
    } cases[] = {
        {"AddWebResourceRequestedFilter", "the web view would not pass on the requests of kestrune-ipc:", ""},
        {"add_WebResourceRequested", "the web view would not pass on the application's requests", ""},
        {"add_NavigationStarting", "the navigation rule could not be installed", ""},
        {"add_FrameNavigationStarting", "the navigation rule for frames could not be installed", ""},
        {"add_NewWindowRequested", "new windows could not be refused", ""},
        {"add_ScriptDialogOpening", "the page's dialogs could not be silenced", ""},
        {"add_ContentLoading", "the page's loads could not be followed", ""},
        {"Navigate", "the start page could not be loaded", ""},
        {"put_AllowExternalDrop", "files dropped from other programs could not be kept off the page", ""},
        {"add_NavigationCompleted", nullptr, "failed loads will not show the offline page"},
        {"add_ProcessFailed", nullptr, "a crashed page will not be reloaded"},
    };
    for (const auto& c : cases) {
        // Replaces the whole list, so just this row's call fails. E_ACCESSDENIED is 0x80070005,
        // the code expected at the end of the report.
        engine_.failing_calls = {{c.call, E_ACCESSDENIED}};
        reported_.clear();
        const std::size_t navigations = engine_.count("Navigate " + std::string(kStartPage));
        builder_ = std::make_unique<WebViewWindowBuilder>(*shell_, loader_, log_, settings());
        build_window();
        engine_.run_pending();
        pump_for(100ms);
        if (c.reported != nullptr) {
            ASSERT_EQ(reported_.size(), 1u) << c.call;
            // The report is made of a fixed beginning, the row's text, the system's words for the
            // error and the code in brackets. The system's words depend on its language, so the
            // test checks the beginning and the end and leaves the middle open.
            EXPECT_TRUE(
                reported_[0].starts_with("error while running KESTRUNE: " + std::string(c.reported) + ": "))
                << reported_[0];
            EXPECT_TRUE(reported_[0].ends_with(" (0x80070005)")) << reported_[0];
            // In the other rows the start must end before the page is asked for. In this row the
            // failing call is that very navigation, so the count says nothing about it.
            if (std::string_view(c.call) != "Navigate") {
                EXPECT_EQ(engine_.count("Navigate " + std::string(kStartPage)), navigations) << c.call;
            }
        } else {
            EXPECT_EQ(reported_, std::vector<std::string>{}) << c.call;
            EXPECT_EQ(engine_.count("Navigate " + std::string(kStartPage)), navigations + 1) << c.call;
            // The log runs through all rows without being cleared. The exact count works because
            // each of these texts belongs to a single row.
            EXPECT_EQ(log_.count_containing(std::string(c.logged) + ": "), 1u) << c.call;
        }
        builder_.reset();
        shell_->remove_window(shell_->find_window("main").get());
    }
    engine_.failing_calls.clear();
}

TEST(WebView2Runtime, ARuntimeOlderThanTheFirstThatRegistersSchemesIsAStartUpErrorNamingTheVersionNeeded) {
    for (const auto* usable :
         {"110.0.1587.40", "110.0.1587.41", "110.1.0.0", "131.0.2903.40", "120.0.2210.91 beta", "unknown"}) {
        EXPECT_EQ(runtime_too_old(usable), std::nullopt) << usable;
    }
    for (const auto* too_old : {"109.0.1518.140", "110.0.1587.39", "110.0.1587", "86.0.622.38"}) {
        const auto error = runtime_too_old(too_old);
        ASSERT_TRUE(error.has_value()) << too_old;
        EXPECT_EQ(*error,
                  "the WebView2 runtime " + std::string(too_old) +
                      " is too old: KESTRUNE needs version 110.0.1587.40 or later; update it and start "
                      "KESTRUNE again");
    }
}

}  // namespace
}  // namespace kestrune::win32
