// The WebView2 glue without a runtime: the command scheme's request and response adapters driven by fakes
// of the SDK's interfaces, the environment options the engine reads, the load failures, and the shell's
// main thread that the adapters answer on.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backends/win32/shell.hpp"
#include "backends/win32/webview2/environment_options.hpp"
#include "backends/win32/webview2/load_failures.hpp"
#include "backends/win32/webview2/scheme_exchange.hpp"
#include "backends/win32/webview2/web_message_channel.hpp"
#include "bridge/transport/wire_format.hpp"
#include "webview2_fakes.hpp"

namespace kestrune::win32 {
namespace {

using namespace std::chrono_literals;

// The shell is created with this log and writes to it, and debug() drops the lines, so test output
// holds the test results and not the shell's debug messages.
class SilentLog final : public platform::Log {
  public:
    void debug(std::string_view) override {}
};

// Pumps the main thread's messages until `done` holds or a few seconds have passed.
template <class Predicate>
bool pump_until(Predicate done, std::chrono::milliseconds limit = 10s) {
    // The steady clock is used because a change of the system time during a test must neither cut
    // the wait short nor stretch it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The predicate is tested before the deadline and before any message is taken, so a condition
    // that already holds returns true without pumping. It runs on the calling thread, which lets
    // callbacks dispatched below write plain local variables that it then reads.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MSG message{};
        // With a null window the filter takes messages of every window of this thread and its
        // thread messages. In a single-threaded apartment, COM also delivers calls from other
        // threads this way, so a proxied stream read can be served from here.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // A short sleep rather than a wait for a message: some predicates turn true through
        // another thread's counter, with no message posted to wake this one.
        Sleep(1);
    }
    return true;
}

// Each test gets its own COM apartment and shell, and the thread that runs the test plays the
// shell's main thread. Work handed to that thread therefore waits until the test pumps messages or
// runs the queue itself.
class WebView2Glue : public testing::Test {
  protected:
    void SetUp() override {
        // The apartment must be single-threaded. A stream made here that is not agile then belongs
        // to this thread, and the reading thread has to go through a proxy, which is one of the
        // two cases tested below.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        auto made = Win32Shell::create(log_);
        ASSERT_TRUE(made) << made.error();
        shell_ = std::move(*made);
    }
    void TearDown() override {
        // The shell goes before COM is shut down, since releasing COM objects after CoUninitialize
        // is not allowed.
        shell_.reset();
        CoUninitialize();
    }

    // Stands in for the engine's way of making a response. It copies the content stream into a
    // string, so a test can compare status, reason, headers and body as plain values.
    ResponseFactory factory() {
        return [](IStream* content, int status, const std::wstring& reason, const std::wstring& headers) {
            fakes::MadeResponse made{status, reason, headers, {}};
            char buffer[4096];
            ULONG got = 0;
            // A stream may report its end with S_FALSE, which still counts as success, so the loop
            // ends on a count of zero as well as on an error. Content longer than the 4096-byte
            // buffer is gathered over several rounds.
            while (SUCCEEDED(content->Read(buffer, sizeof(buffer), &got)) && got > 0) {
                made.body.append(buffer, got);
            }
            return ComPtr<ICoreWebView2WebResourceResponse>(make_com<fakes::Response>(std::move(made)));
        };
    }

    ComPtr<fakes::RequestedEvent> event(std::wstring uri, std::vector<fakes::Header> headers,
                                        ComPtr<IStream> content) {
        return make_com<fakes::RequestedEvent>(
            make_com<fakes::Request>(std::move(uri), L"POST", std::move(headers), std::move(content)));
    }

    // Declared before the shell, so it is destroyed after it: the shell was given a reference to
    // this log.
    SilentLog log_;
    std::unique_ptr<Win32Shell> shell_;
};

TEST_F(WebView2Glue, ARequestBecomesTheTransportsRequestWithEveryHeaderInOrder) {
    auto requested = event(L"kestrune-ipc://localhost/save_sample?ignored=1",
                           {{L"Origin", L"https://service.test"},
                            {L"Content-Type", L"application/octet-stream"},
                            {L"x-kestrune-call", L"c1"},
                            {L"X-Name", L"n\u00e4me"}},
                           fakes::memory_stream("abc"));
    auto request =
        transport_request(*requested.get(), *shell_, factory(), nullptr, "https://service.test/kestrune");
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->path, "/save_sample");
    EXPECT_EQ(request->page_address, "https://service.test/kestrune");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Origin", "https://service.test"},
        {"Content-Type", "application/octet-stream"},
        {"x-kestrune-call", "c1"},
        {"X-Name", "n\xc3\xa4me"}};
    // The comparison covers order, letter case and encoding. "Origin" and "x-kestrune-call" keep
    // their spelling, and the wide character U+00E4 in the last value arrives as the two UTF-8
    // bytes C3 A4.
    EXPECT_EQ(request->headers.entries(), expected);
    EXPECT_NE(request->body, nullptr);
    EXPECT_NE(request->responder, nullptr);
}

TEST_F(WebView2Glue, ARequestWithoutContentHasNoBodyReader) {
    auto requested = event(L"kestrune-ipc://localhost/get_settings", {}, nullptr);
    auto request = transport_request(*requested.get(), *shell_, factory(), nullptr, std::nullopt);
    ASSERT_TRUE(request);
    // A null reader is how the transport learns that there is no body, so code that uses a request
    // has to test it before reading.
    EXPECT_EQ(request->body, nullptr);
    EXPECT_TRUE(request->headers.entries().empty());
}

TEST_F(WebView2Glue, TheBodyIsReadOffTheMainThreadAndHandedBackOnIt) {
    // 3 MiB and 17 bytes, 3145745 in all: large enough to need many partial reads, and the odd
    // tail leaves a last piece that fills no round block size.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The pattern repeats every 251 bytes. As 251 is prime, it does not line up with blocks of
        // a power of two, so a block that is lost, repeated or put in the wrong place shows up in
        // the comparison.
        body[i] = static_cast<char>(i * 31 % 251);
    }
    auto requested = event(L"kestrune-ipc://localhost/save_sample", {}, fakes::memory_stream(body));
    auto request = transport_request(*requested.get(), *shell_, factory(), nullptr, std::nullopt);
    ASSERT_TRUE(request);

    // A buffer larger than the body: the read ends at the body's end.
    std::vector<std::uint8_t> into(body.size() + 100);
    // Empty until the callback has run, which separates "no answer yet" from an answer with a
    // count of zero.
    std::optional<transport::BodyRead> read;
    std::thread::id answered_on;
    // The read returns before its result is there. The buffer and the captured locals must stay
    // alive until the callback has run; the callback needs no lock because it is expected on this
    // same thread, inside pump_until.
    request->body->read(into, [&](transport::BodyRead result) {
        read = std::move(result);
        answered_on = std::this_thread::get_id();
    });
    ASSERT_TRUE(pump_until([&] { return read.has_value(); }));
    EXPECT_EQ(answered_on, std::this_thread::get_id());
    EXPECT_FALSE(read->failure);
    ASSERT_EQ(read->count, body.size());
    // Bytes above 127 are negative where char is signed, so each is cast before comparing; without
    // the cast, 250 in the buffer would be compared with -6.
    EXPECT_TRUE(std::equal(body.begin(), body.end(), into.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST_F(WebView2Glue, AFailingBodyStreamIsReportedAsAFailedRead) {
    auto requested =
        event(L"kestrune-ipc://localhost/save_sample", {}, ComPtr<IStream>(make_com<fakes::BrokenStream>()));
    auto request = transport_request(*requested.get(), *shell_, factory(), nullptr, std::nullopt);
    ASSERT_TRUE(request);
    std::vector<std::uint8_t> into(64);
    std::optional<transport::BodyRead> read;
    request->body->read(into, [&](transport::BodyRead result) { read = std::move(result); });
    ASSERT_TRUE(pump_until([&] { return read.has_value(); }));
    // The error travels through the same callback as a success, so a caller has one place to look
    // and must check the failure before it uses the count.
    EXPECT_TRUE(read->failure.has_value());
    EXPECT_EQ(read->count, 0u);
}

// The end of the process: the main queue is closed and the runtime is given a limit. A body read still under
// way must not be waited for, whether it waits for the main thread, which serves no call any more, or for the
// engine; and when it ends, nothing of the request is released on the reading thread.
class BodyReadAtTheEnd : public WebView2Glue {
  protected:
    // Starts a read of `stream` whose answer would own the request's arguments, as the transport's does.
    void start_read(ComPtr<IStream> stream) {
        // Kept in the fixture so that its record of releasing threads can still be read after the
        // request and the callback have let go of it.
        requested_ = event(L"kestrune-ipc://localhost/save_sample", {}, std::move(stream));
        auto request = transport_request(*requested_.get(), *shell_, factory(), nullptr, std::nullopt);
        ASSERT_TRUE(request);
        // The request holds the body reader, and the read goes on after this method returns, so
        // both the request and the buffer are members instead of locals.
        request_ = std::move(*request);
        // The callback owns a second reference to the event. If the reading thread were to destroy
        // the callback, that release would be recorded with the wrong thread, which is what these
        // tests look for.
        request_.body->read(into_, [this, owned = ComPtr<fakes::RequestedEvent>(requested_)](
                                       transport::BodyRead) { answered_ = true; });
    }
    // True when the end of the process was not held by the read.
    bool end_is_not_held() {
        const auto asked = std::chrono::steady_clock::now();
        // The limit is 2 s, but the call must also be back within 1 s. A shell that waited for the
        // read until the limit ran out would fail on the time, whatever it returned.
        const bool ended = shell_->end_pending_work({}, log_, 2s);
        return ended && std::chrono::steady_clock::now() - asked < 1s;
    }
    void expect_nothing_released_off_the_main_thread(const fakes::NotedStream& stream) {
        const auto main = std::this_thread::get_id();
        EXPECT_FALSE(answered_) << "the loop has ended: the answer is not taken";
        // An empty list passes too: at the end of the process, a reference that was kept and not
        // released is acceptable, while one released on another thread is not.
        for (const auto released_on : requested_->released_on) {
            EXPECT_EQ(released_on, main) << "the request's arguments";
        }
        for (const auto released_on : stream.released_on()) {
            EXPECT_EQ(released_on, main) << "the engine's stream";
        }
    }

    ComPtr<fakes::RequestedEvent> requested_;
    transport::Request request_;
    std::vector<std::uint8_t> into_ = std::vector<std::uint8_t>(64);
    bool answered_ = false;
};

TEST_F(BodyReadAtTheEnd, AReadWaitingForTheMainThreadDoesNotHoldTheEnd) {
    // The stream lives on the main thread: the reading thread reaches it through a proxy.
    auto stream = make_com<fakes::NotedStream>(R"({"a":1})");
    // The fixture gets a reference of its own, and the test keeps its pointer to question the
    // stream afterwards.
    start_read(ComPtr<IStream>::share(stream.get()));
    // No message has been pumped since the read was started, so a read that goes through the proxy
    // cannot have been served yet.
    EXPECT_TRUE(end_is_not_held()) << "the end of the process waited for a read that needs the main thread";
    // Served after all (here the main thread takes calls again): the read ends, its answer is refused.
    ASSERT_TRUE(pump_until([&] { return stream->reads_ended() > 0; }));
    // The call came from the reading thread, but COM ran it in the apartment that owns the stream,
    // hence on this thread.
    EXPECT_EQ(stream->read_on(), std::this_thread::get_id()) << "the stream was read through its proxy";
    // The predicate cannot hold, so this pumps for the full 300 ms and its false result is
    // ignored. It gives a late answer or a stray release the time to happen before the checks.
    pump_until([] { return false; }, 300ms);
    expect_nothing_released_off_the_main_thread(*stream.get());
}

TEST_F(BodyReadAtTheEnd, AReadTheEngineHoldsDoesNotHoldTheEnd) {
    auto stream = make_com<fakes::HeldStream>(R"({"a":1})");
    // A precondition of the test: without an agile stream the read would go through the main
    // thread, and this would repeat the case above.
    ASSERT_TRUE(stream->agile());
    start_read(ComPtr<IStream>::share(stream.get()));
    // Wait until the reading thread is inside the stream; otherwise the end could come before the
    // read had begun, and nothing would be held.
    ASSERT_TRUE(pump_until([&] { return stream->reads_begun() > 0; }));
    EXPECT_NE(stream->read_on(), std::this_thread::get_id())
        << "an agile stream is read on the reading thread";
    EXPECT_TRUE(end_is_not_held()) << "the end of the process waited for a read the engine holds";
    // The held read has to be let go so that the reading thread can finish, and with it the
    // releases that are checked below.
    stream->let_reads_go();
    ASSERT_TRUE(pump_until([&] { return stream->reads_ended() > 0; }));
    pump_until([] { return false; }, 300ms);
    expect_nothing_released_off_the_main_thread(*stream.get());
}

TEST_F(WebView2Glue, TheReadingThreadsReferenceToAnAgileStreamIsReleasedOnTheMainThread) {
    auto stream = make_com<fakes::HeldStream>(R"({"a":1})");
    // Let go in advance, so this read runs straight through and takes the ordinary path, with the
    // main queue still open.
    stream->let_reads_go();
    auto requested = event(L"kestrune-ipc://localhost/save_sample", {}, ComPtr<IStream>::share(stream.get()));
    auto request = transport_request(*requested.get(), *shell_, factory(), nullptr, std::nullopt);
    ASSERT_TRUE(request);
    std::vector<std::uint8_t> into(64);
    std::optional<transport::BodyRead> read;
    request->body->read(into, [&](transport::BodyRead result) { read = std::move(result); });
    ASSERT_TRUE(pump_until([&] { return read.has_value(); }));
    // The text {"a":1} is 7 bytes, less than the 64 of the buffer, so the count comes from the end
    // of the stream.
    EXPECT_EQ(read->count, 7u);
    EXPECT_NE(stream->read_on(), std::this_thread::get_id());
    for (const auto released_on : stream->released_on()) {
        EXPECT_EQ(released_on, std::this_thread::get_id());
    }
}

TEST_F(WebView2Glue, AnAnswerBecomesOneResponseAndCompletesTheDeferralOnce) {
    auto requested = event(L"kestrune-ipc://localhost/get_settings", {}, nullptr);
    auto request = transport_request(*requested.get(), *shell_, factory(), nullptr, std::nullopt);
    ASSERT_TRUE(request);
    // The origin must be given before the answer, because the headers are built when the response
    // is made.
    request->responder->allow_origin("https://service.test");
    // Answered on the main thread, so the response is set before the call returns and the checks
    // below need no pumping.
    request->responder->answer(transport::Answer{200, R"({"libraryFolder":"C:\\x"})"});
    // A second answer has to be dropped without effect: the engine's request takes one response
    // and one completion, and status 200 must stand.
    request->responder->answer(transport::Answer{500, R"("late")"});

    ASSERT_NE(requested->response(), nullptr);
    EXPECT_EQ(requested->responses_set, 1);
    EXPECT_EQ(requested->deferral().completed, 1);
    EXPECT_EQ(requested->response()->status, 200);
    EXPECT_EQ(requested->response()->reason, L"OK");
    EXPECT_EQ(requested->response()->body, R"({"libraryFolder":"C:\\x"})");
    // Lines are parted by CRLF with none after the last. The content type is there because the
    // body is not empty, and the origin line because allow_origin was called.
    EXPECT_EQ(requested->response()->headers,
              L"Cache-Control: no-store\r\nContent-Type: application/json\r\n"
              L"Access-Control-Allow-Origin: https://service.test");
}

TEST_F(WebView2Glue, AnAnswerFromATaskIsSetOnTheMainThread) {
    auto requested = event(L"kestrune-ipc://localhost/save_sample", {}, nullptr);
    auto request = transport_request(*requested.get(), *shell_, factory(), nullptr, std::nullopt);
    ASSERT_TRUE(request);
    // Joining first makes the next check certain: answer() has returned on the other thread, yet
    // this thread has pumped nothing, so the completion must still be outstanding.
    std::thread([&] { request->responder->answer(transport::Answer{202, ""}); }).join();
    EXPECT_EQ(requested->deferral().completed, 0) << "nothing is set off the main thread";
    ASSERT_TRUE(pump_until([&] { return requested->deferral().completed == 1; }));
    EXPECT_EQ(requested->deferral().completed_on, std::this_thread::get_id());
    EXPECT_EQ(requested->response()->status, 202);
    EXPECT_EQ(requested->response()->headers, L"Cache-Control: no-store") << "no body, no content type";
}

// Task answers race the main thread: the main thread takes each answer the moment it is queued, while the
// task's thread is still waking it, so it often finishes with the request before that thread has left
// answer(). Whichever finishes first, the request's arguments and its deferral are released on the main
// thread only.
TEST_F(WebView2Glue, AnAnswerTheMainThreadFinishesBeforeTheTaskHasLeftItIsReleasedOnTheMainThreadOnly) {
    constexpr int kAnswers = 1500;
    // Atomic because the task's thread writes it while the main thread reads it. The two counters
    // below are plain integers, since the response factory that changes them runs on the main
    // thread.
    std::atomic<int> returned = 0;  // answers the task's thread has come back from
    int made = 0;                   // responses made on the main thread, in the order of the answers
    int main_thread_first = 0;      // ...of which before the task's thread had come back from its answer()
    ResponseFactory counting = [&, make = factory()](IStream* content, int status, const std::wstring& reason,
                                                     const std::wstring& headers) {
        // The value before the increment is the index of this answer. For the sixth answer it is
        // 5: if at most 5 calls have returned, the sixth is still inside answer(), so the main
        // thread was first. With 6 returned, the task was.
        if (returned.load() <= made++) {
            ++main_thread_first;
        }
        return make(content, status, reason, headers);
    };
    // The events are held to the end of the test, so their release records outlive the requests'
    // use of them.
    std::vector<ComPtr<fakes::RequestedEvent>> events;
    std::vector<transport::Request> requests;
    for (int i = 0; i < kAnswers; ++i) {
        events.push_back(event(L"kestrune-ipc://localhost/save_sample", {}, nullptr));
        auto request = transport_request(*events.back().get(), *shell_, counting, nullptr, std::nullopt);
        ASSERT_TRUE(request);
        requests.push_back(std::move(*request));
    }
    std::thread task([&] {
        for (auto& request : requests) {
            request.responder->answer(transport::Answer{200, "null"});
            ++returned;
        }
    });
    // The queue is run directly in a tight loop. pump_until sleeps between rounds, which would let
    // the task's thread leave answer() first nearly every time and hide the race.
    const auto queue = shell_->main_thread_hand_off();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (made < kAnswers && std::chrono::steady_clock::now() < deadline) {
        queue->run_queued([](std::string_view) {});
    }
    // Join before the next fatal assertion: it returns from the test, and destroying a thread that
    // is still joinable ends the process.
    task.join();
    pump_until([] { return false; }, 50ms);  // the wake-up messages, now with nothing to run
    ASSERT_EQ(made, kAnswers);
    // Guards against an empty success. If the main thread had not once been first, the release
    // checks below would pass without having tested the contested order.
    EXPECT_GT(main_thread_first, 0) << "the main thread never finished first: the race was not run";
    std::size_t off_main = 0;
    for (auto& requested : events) {
        EXPECT_EQ(requested->deferral().completed, 1);
        for (const auto released_on : requested->released_on) {
            off_main += released_on != std::this_thread::get_id() ? 1 : 0;
        }
        for (const auto released_on : requested->deferral().released_on) {
            off_main += released_on != std::this_thread::get_id() ? 1 : 0;
        }
    }
    EXPECT_EQ(off_main, 0u) << "engine objects released on the task's thread (main thread first "
                            << main_thread_first << " of " << kAnswers << " times)";
}

TEST_F(WebView2Glue, AnAnswerTheMainThreadNoLongerTakesLeavesTheEngineObjectsAlone) {
    auto requested = event(L"kestrune-ipc://localhost/save_sample", {}, nullptr);
    auto request = transport_request(*requested.get(), *shell_, factory(), nullptr, std::nullopt);
    ASSERT_TRUE(request);
    // Closed before the answer is given, so the hand-off to the main thread is refused and the
    // answering thread is left holding the references.
    shell_->close_main_queue();  // the loop has ended: the process is on its way out
    std::thread([&] {
        request->responder->answer(transport::Answer{200, "null"});
        request->responder.reset();  // the task lets go of the request too
    }).join();
    EXPECT_EQ(requested->deferral().completed, 0);
    EXPECT_EQ(requested->responses_set, 0);
    // Neither the request's arguments nor its deferral were released there: they are left to the process's
    // end rather than touched off the main thread.
    for (const auto released_on : requested->released_on) {
        EXPECT_EQ(released_on, std::this_thread::get_id()) << "the request's arguments";
    }
    for (const auto released_on : requested->deferral().released_on) {
        EXPECT_EQ(released_on, std::this_thread::get_id()) << "the deferral";
    }
}

TEST_F(WebView2Glue, ARequestLeftUnansweredIsAnsweredAsClosing) {
    auto requested = event(L"kestrune-ipc://localhost/save_sample", {}, nullptr);
    {
        // The request is destroyed unanswered at the end of this block. Its responder then answers
        // by itself, at once because this is the main thread, so the page gets a 503 and the
        // deferral is completed.
        auto request = transport_request(*requested.get(), *shell_, factory(), nullptr, std::nullopt);
        ASSERT_TRUE(request);
    }
    ASSERT_NE(requested->response(), nullptr);
    EXPECT_EQ(requested->response()->status, 503);
    EXPECT_EQ(requested->response()->body, R"("The application is closing")");
    EXPECT_EQ(requested->deferral().completed, 1);
}

TEST_F(WebView2Glue, AResponseThatCannotBeMadeStillCompletesTheRequest) {
    auto requested = event(L"kestrune-ipc://localhost/get_settings", {}, nullptr);
    // A null response stands for an engine that failed to make one. Nothing can be set then, but
    // the deferral must be completed all the same.
    ResponseFactory nothing = [](IStream*, int, const std::wstring&, const std::wstring&) {
        return ComPtr<ICoreWebView2WebResourceResponse>();
    };
    auto request = transport_request(*requested.get(), *shell_, nothing, nullptr, std::nullopt);
    ASSERT_TRUE(request);
    request->responder->answer(transport::Answer{200, "{}"});
    EXPECT_EQ(requested->responses_set, 0);
    EXPECT_EQ(requested->deferral().completed, 1) << "the page's request fails instead of waiting for ever";
}

TEST(WebMessageBodies, Base64IsDecodedStrictly) {
    // An absent value means the text must be refused, while an empty string is a valid result.
    // "AP8A/w==" gives the four bytes 00 FF 00 FF; its expected string needs the explicit length,
    // as it would otherwise end at the first zero byte.
    const struct {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", std::string()},
        {"QQ==", std::string("A")},
        {"QUI=", std::string("AB")},
        {"QUJD", std::string("ABC")},
        {"AP8A/w==", std::string("\x00\xff\x00\xff", 4)},
        {"QQ", std::nullopt},        // no padding
        {"QQ=A", std::nullopt},      // padding inside
        {"Q===", std::nullopt},      // too much padding
        {"QQ==QUJD", std::nullopt},  // padding before the end
        {"QU J", std::nullopt},      // a space
        {"QUJ\xc3", std::nullopt},   // not the alphabet
        {"QUJ-", std::nullopt},      // the URL alphabet
    };
    for (const auto& c : cases) {
        const auto decoded = decode_base64(c.text);
        if (!c.bytes) {
            EXPECT_FALSE(decoded.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(decoded.has_value()) << c.text;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
}

TEST(AnswerHeaders, AnOriginThatWouldBreakTheHeaderLinesIsLeftOut) {
    const transport::Answer answer{200, "{}"};
    // The origin is dropped whole and not cut at the line break: the result equals the one for no
    // origin, so no part of "Set-Cookie" reaches the headers.
    EXPECT_EQ(answer_headers(answer, "https://a.test\r\nSet-Cookie: x=1"),
              L"Cache-Control: no-store\r\nContent-Type: application/json");
    EXPECT_EQ(answer_headers(answer, std::nullopt),
              L"Cache-Control: no-store\r\nContent-Type: application/json");
}

TEST(EnvironmentOptions, TheEngineReadsTheSchemesAndTheTargetVersionBack) {
    auto options = make_environment_options(
        {CustomScheme{L"kestrune-ipc", true, true, {L"https://service.test", L"https://www.service.test"}},
         CustomScheme{L"kestrune-app", true, true, {}}},
        L"131.0.2903.40");
    LPWSTR version = nullptr;
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&version), S_OK);
    EXPECT_EQ(take_co_text(version), "131.0.2903.40");

    // Custom schemes are reached through a separate interface of the same object, so the query
    // must succeed or the engine would find no schemes.
    ComPtr<ICoreWebView2EnvironmentOptions4> schemes = options.query<ICoreWebView2EnvironmentOptions4>();
    ASSERT_TRUE(schemes);
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    ASSERT_EQ(schemes->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
    // Fatal, because the loop below trusts this count when it indexes the array.
    ASSERT_EQ(count, 2u);
    std::vector<std::string> seen;
    for (UINT32 i = 0; i < count; ++i) {
        // Each element comes with a reference that belongs to the caller. Adopting it adds none,
        // so it is released once, at the end of the round.
        auto registration = ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(registrations[i]);
        LPWSTR name = nullptr;
        BOOL secure = FALSE;
        BOOL authority = FALSE;
        UINT32 origin_count = 0;
        LPWSTR* origins = nullptr;
        registration->get_SchemeName(&name);
        registration->get_TreatAsSecure(&secure);
        registration->get_HasAuthorityComponent(&authority);
        registration->GetAllowedOrigins(&origin_count, &origins);
        // Each registration is flattened into one line, such as "kestrune-app secure authority",
        // so that flags, origins and their order are checked in a single comparison.
        std::string line =
            take_co_text(name).value_or("") + (secure ? " secure" : "") + (authority ? " authority" : "");
        for (UINT32 o = 0; o < origin_count; ++o) {
            line += " " + take_co_text(origins[o]).value_or("");
        }
        // The array of origins is a separate allocation from the strings it points to. For a
        // scheme without origins the pointer may be null, which CoTaskMemFree accepts.
        CoTaskMemFree(origins);
        seen.push_back(line);
    }
    CoTaskMemFree(registrations);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "kestrune-ipc secure authority https://service.test https://www.service.test",
                        "kestrune-app secure authority"}));

    // One object: its interfaces lead back to the same IUnknown.
    ComPtr<IUnknown> first = options.query<IUnknown>();
    ComPtr<IUnknown> second = schemes.query<IUnknown>();
    // COM requires one IUnknown pointer per object, whichever interface it is asked through.
    // Pointers to the other interfaces may differ, so identity is compared on this one.
    EXPECT_EQ(first.get(), second.get());
}

TEST(LoadFailures, EachEngineErrorShowsItsReasonAndACancelledLoadShowsNothing) {
    const std::vector<std::pair<COREWEBVIEW2_WEB_ERROR_STATUS, std::optional<app::LoadFailure>>> cases{
        {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, std::nullopt},
        {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, std::nullopt},
        {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, std::nullopt},
        {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, app::LoadFailure::no_network},
        {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, app::LoadFailure::no_network},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, app::LoadFailure::service_unreachable},
        {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, app::LoadFailure::service_unreachable},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, app::LoadFailure::certificate_refused},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, app::LoadFailure::certificate_refused},
        {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, app::LoadFailure::other},
    };
    for (const auto& [status, failure] : cases) {
        // The 0 says that no HTTP answer arrived, so the engine's error alone decides. The two
        // authentication statuses show nothing either, just like a cancelled load.
        EXPECT_EQ(load_failure_of(status, 0), failure) << "status " << static_cast<int>(status);
    }
}

TEST(LoadFailures, AnyLoadThatGotAnHttpAnswerIsTheServicesAndShowsNothing) {
    // A 4xx or 5xx page of the service, and window.stop() after the response (IsSuccess FALSE with
    // CONNECTION_ABORTED and the response's status).
    for (const int http_status : {200, 401, 404, 500, 503}) {
        for (const auto status :
             {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED,
              COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE}) {
            // The HTTP status outweighs the engine's error: UNKNOWN gives LoadFailure::other with
            // status 0 in the test above, but nothing with any of these five.
            EXPECT_EQ(load_failure_of(status, http_status), std::nullopt)
                << "status " << static_cast<int>(status) << ", HTTP " << http_status;
        }
    }
}

TEST_F(WebView2Glue, TheShellRunsQueuedAndTimedWorkOnTheMainThreadAndRefusesItOnceClosed) {
    std::thread::id ran_on;
    bool timed = false;
    std::thread([&] {
        // The return value tells whether the work was accepted, not whether it has run. It runs
        // later, when this test pumps.
        ASSERT_TRUE(shell_->run_on_main([&] { ran_on = std::this_thread::get_id(); }));
    }).join();
    shell_->run_after(20ms, [&] { timed = true; });
    // A default thread id stands for no thread, so it marks queued work that has not run yet. Both
    // pieces must have run before the locals they refer to go out of scope.
    ASSERT_TRUE(pump_until([&] { return ran_on != std::thread::id() && timed; }));
    EXPECT_EQ(ran_on, std::this_thread::get_id());

    shell_->close_main_queue();
    // Refusal is reported by the return value, so a caller on another thread can tell that its
    // work will not run.
    EXPECT_FALSE(shell_->run_on_main([] {}));
}

}  // namespace
}  // namespace kestrune::win32
