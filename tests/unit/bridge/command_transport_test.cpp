// The portable command transport driving requests: the first gate before any body is read, JSON arguments,
// a raw body in parts, the page check on a first part, broken parts, and answers from other threads. The
// body reader and the responder stand in for an engine's request.

#include "bridge/transport/command_transport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_capability.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/function_router.hpp"
#include "fakes/test_identity.hpp"

namespace kestrune::transport {
namespace {

// The page's full address, given to requests as `page_address` and to the fake window. `kOrigin`
// below is its scheme and host, the form that an `Origin` header carries.
constexpr std::string_view kPage = "https://farrowdeck.com/kestrune";
constexpr std::string_view kOrigin = "https://farrowdeck.com";

}  // namespace

// GoogleTest finds this through argument-dependent lookup, which does not follow the using
// directive of an unnamed namespace, so it stands outside one. A failed comparison then shows
// status and body; the headers are not printed.
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.status << " " << answer.body;
}

namespace {

// What became of one request.
struct Answered {
    // Holds at most one entry, since the responder keeps the first answer and drops later ones.
    // Empty means the request has not been answered yet.
    std::vector<Answer> answers;
    // Stays nullopt unless the transport names an origin, so a test can tell "not allowed" from
    // "allowed for some origin".
    std::optional<std::string> allow_origin;
    bool destroyed = false;
};

// Writes what happens to a request into a log shared with the test. The transport owns the
// responder and may destroy it as soon as it has answered, so the results have to live outside it.
class RecordingResponder final : public Responder {
  public:
    explicit RecordingResponder(std::shared_ptr<Answered> log) : log_(std::move(log)) {}
    ~RecordingResponder() override { log_->destroyed = true; }
    void allow_origin(std::string origin) override { log_->allow_origin = std::move(origin); }
    // The first answer counts, as with an engine's request.
    void answer(const Answer& answer) override {
        // A reply slot may be sent from another thread. The lock makes the check for an earlier
        // answer and the append one step, so two answers at once could not both be stored.
        std::lock_guard lock(mutex_);
        if (log_->answers.empty()) {
            log_->answers.push_back(answer);
        }
    }

  private:
    std::mutex mutex_;
    std::shared_ptr<Answered> log_;
};

// Reads run when the test says so, as an engine's asynchronous reads finish on a later turn of the loop.
class PendingReads {
  public:
    // One read waiting to finish. The body and position are shared with the `StringBody` that
    // asked, so the read can still be completed after that reader has been destroyed.
    struct Read {
        // Points into the buffer of whoever asked. It is written to when `run_all` reaches this
        // read, so the buffer must stay alive until `done` has been called.
        std::span<std::uint8_t> into;
        std::move_only_function<void(BodyRead)> done;
        std::shared_ptr<std::string> body;
        std::shared_ptr<std::size_t> position;
        // When set, no bytes are copied and `done` receives a count of 0 with this text.
        std::optional<std::string> failure;
    };
    void add(Read read) {
        // The size is noted when the read is asked for and stays in the list after the read has
        // finished, so `asked` covers the whole test and not just what is waiting.
        asked_.push_back(read.into.size());
        reads_.push_back(std::move(read));
    }
    // How many bytes each read asked for, in order.
    const std::vector<std::size_t>& asked() const { return asked_; }
    std::size_t waiting() const { return reads_.size(); }
    // Finishes every read, including those that finishing one starts.
    void run_all() {
        // The front read is moved out and popped before its `done` runs, because `done` may ask
        // for another read and so push onto this same deque. The loop then picks up that new read
        // as well.
        while (!reads_.empty()) {
            Read read = std::move(reads_.front());
            reads_.pop_front();
            if (read.failure) {
                read.done(BodyRead{0, read.failure});
                continue;
            }
            // Gives as much as both the buffer and the rest of the body allow. For a body of 2
            // bytes and a buffer of 4096 the count is 2; a further read of the same body would get
            // 0, which marks its end.
            const std::size_t count = std::min(read.into.size(), read.body->size() - *read.position);
            std::copy_n(read.body->begin() + static_cast<std::ptrdiff_t>(*read.position), count,
                        read.into.begin());
            *read.position += count;
            read.done(BodyRead{count, std::nullopt});
        }
    }

  private:
    std::deque<Read> reads_;
    std::vector<std::size_t> asked_;
};

// Serves a request body from a string. Reading just queues the request in `PendingReads`, so
// `done` is not called from within `read`, and successive reads continue from one shared position.
// A failure text applies to each read of this body.
class StringBody final : public BodyReader {
  public:
    StringBody(PendingReads& reads, std::string body, std::optional<std::string> failure)
        : reads_(reads),
          body_(std::make_shared<std::string>(std::move(body))),
          position_(std::make_shared<std::size_t>(0)),
          failure_(std::move(failure)) {}
    void read(std::span<std::uint8_t> into, std::move_only_function<void(BodyRead)> done) override {
        reads_.add({into, std::move(done), body_, position_, failure_});
    }

  private:
    PendingReads& reads_;
    std::shared_ptr<std::string> body_;
    std::shared_ptr<std::size_t> position_;
    std::optional<std::string> failure_;
};

base::Headers typed(std::string content_type) {
    base::Headers headers;
    headers.add("Content-Type", std::move(content_type));
    return headers;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Stands on both sides of the transport. The send helpers hand it a request, the router passes its
// questions back to `dispatch`, `check_page` and `check_upload_headers`, and these record what
// they were asked. The flags below choose how they respond. A test normally sends, calls
// `reads.run_all()` so that bodies arrive, and then compares the records with the answers.
class CommandTransportTest : public ::testing::Test {
  protected:
    // The dispatcher's part: records each call and, unless told otherwise, replies with its body size.
    bool dispatch(base::Call& call) {
        // Returning false leaves the reply slot unsent and records nothing; answering the page is
        // then up to the transport.
        if (!take_calls) {
            return false;
        }
        calls.push_back(call.command);
        // Raw calls reply with their byte count, so "kickwav" is answered with "7" and an empty
        // body with "0". They are replied to at once even when `hold_replies` is set.
        if (const auto* raw = std::get_if<base::RawInput>(&call.input)) {
            raw_bodies.push_back(
                std::vector<std::uint8_t>(raw->body.data(), raw->body.data() + raw->body.size()));
            raw_headers.push_back(raw->headers);
            oversized.push_back(raw->oversized);
            // A backing is present when the body was placed in storage supplied by `place_body`,
            // and null when the transport kept it in memory.
            raw_in_own_storage.push_back(raw->body.backing() != nullptr);
            call.reply.send(base::Reply(std::to_string(raw->body.size())));
        } else if (hold_replies) {
            // The slot is moved out of the call so that a test can send the reply after this
            // function has returned. The arguments of a held call are not recorded.
            held.push_back(std::move(call.reply));
        } else {
            json_arguments.push_back(std::get<base::JsonInput>(call.input).text);
            call.reply.send(base::Reply(R"("done")"));
        }
        return true;
    }

    // The command is recorded before the refusal is decided, so `page_checks` counts refused
    // checks too. The window must be the very object the request came with, not just one with the
    // same address.
    base::Result<void> check_page(std::string_view command, const platform::Window* calling) {
        page_checks.emplace_back(command);
        EXPECT_EQ(calling, window.get());
        if (refuse_page) {
            return base::fail("Saving is only available on Kestrune pages");
        }
        return {};
    }

    base::Result<void> check_upload_headers(std::string_view command, const base::Headers& headers,
                                            std::uint64_t total) {
        // Recorded as one line, for example "save_sample kick.wav 16". A missing file name leaves
        // an empty place between the two spaces.
        header_checks.push_back(std::string(command) + " " +
                                std::string(headers.get("x-file-name").value_or("")) + " " +
                                std::to_string(total));
        if (refuse_headers) {
            return base::fail(*refuse_headers);
        }
        return {};
    }

    // A transport whose calls reach this fixture's dispatch and page check, with bodies placed by
    // `place_body` (in memory without one). Each transport's router lives as long as the fixture.
    std::unique_ptr<CommandTransport> make_transport(fakes::FunctionRouter::PlaceBody place_body = {}) {
        // The transport is handed a reference to its router. Holding each router through a
        // `unique_ptr` keeps its address fixed when a test makes a second transport and the vector
        // grows.
        routers.push_back(std::make_unique<fakes::FunctionRouter>(
            [this](base::Call& call) { return dispatch(call); },
            [this](std::string_view command, const platform::Window* page_window) {
                return check_page(command, page_window);
            },
            std::move(place_body),
            [this](std::string_view command, const base::Headers& headers, std::uint64_t total) {
                return check_upload_headers(command, headers, total);
            }));
        return std::make_unique<CommandTransport>(debug_log, app::main_capability(fakes::test_identity()),
                                                  *routers.back());
    }
    // Declared ahead of `transport`, whose initializer already adds to this vector and whose
    // destruction must come before that of the routers.
    std::vector<std::unique_ptr<fakes::FunctionRouter>> routers;

    // A request from the trusted page's own origin; `body` nullopt: the request has no body.
    std::shared_ptr<Answered> send(std::string command, base::Headers headers,
                                   std::optional<std::string> body, std::string method = "POST",
                                   std::optional<std::string> failure = {}) {
        auto log = std::make_shared<Answered>();
        // The page's origin is added to every request sent through here. A test that needs a
        // different origin has to build its `Request` by hand, or the request would carry two.
        headers.add("Origin", std::string(kOrigin));
        Request request{
            .method = std::move(method),
            .path = "/" + command,
            .window = window,
            .page_address = std::string(kPage),
            .headers = std::move(headers),
            .body =
                body ? std::make_unique<StringBody>(reads, std::move(*body), std::move(failure)) : nullptr,
            .responder = std::make_unique<RecordingResponder>(log),
        };
        transport->receive(std::move(request));
        // Unless the request was settled inside `receive`, the log is still without an answer here
        // and fills in once `reads.run_all()` has run.
        return log;
    }

    std::shared_ptr<Answered> send_json(std::string command, std::string arguments) {
        return send(std::move(command), typed("application/json"), std::move(arguments));
    }

    // Sends one part of a `save_sample` upload. The length header states the real size of `part`
    // unless `declared_length` is given, which lets a test send a part that is longer or shorter
    // than it claims.
    std::shared_ptr<Answered> send_part(std::string call_id, std::uint64_t offset, std::uint64_t total,
                                        std::string part, std::optional<std::string> failure = {},
                                        std::optional<std::uint64_t> declared_length = {}) {
        base::Headers headers({
            {"Content-Type", "application/octet-stream"},
            {"x-kestrune-call", std::move(call_id)},
            {"x-kestrune-offset", std::to_string(offset)},
            {"x-kestrune-length", std::to_string(declared_length.value_or(part.size()))},
            {"x-kestrune-total", std::to_string(total)},
            {"x-file-name", "kick.wav"},
        });
        return send("save_sample", std::move(headers), std::move(part), "POST", std::move(failure));
    }

    // An error reaches the page as a JSON string, so the expected body is the message in quotes.
    // Nothing is escaped here, so the message must not contain quotes or backslashes itself.
    static Answer error(unsigned status, std::string_view message) {
        return Answer{status, "\"" + std::string(message) + "\""};
    }

    std::shared_ptr<fakes::FakeWindow> window =
        std::make_shared<fakes::FakeWindow>("main", std::string(kPage));
    PendingReads reads;
    bool take_calls = true;
    bool hold_replies = false;
    bool refuse_page = false;
    std::optional<std::string> refuse_headers;  // what the upload header check refuses with, if it does
    std::vector<std::string> calls;
    std::vector<std::string> json_arguments;
    std::vector<std::vector<std::uint8_t>> raw_bodies;
    std::vector<base::Headers> raw_headers;
    std::vector<bool> oversized;
    std::vector<bool> raw_in_own_storage;
    // Reply slots kept back while `hold_replies` is set. Calls in here are still open until the
    // test sends the slot.
    std::vector<base::ReplySlot> held;
    std::vector<std::string> page_checks;
    std::vector<std::string> header_checks;  // "<command> <x-file-name> <total>"
    fakes::FakeLog debug_log;
    // Comes last because `make_transport` uses `routers` and `debug_log`, and default initializers
    // run in the order of declaration. Being last also means it is destroyed first, while what it
    // refers to still exists.
    std::unique_ptr<CommandTransport> transport = make_transport();
};

TEST_F(CommandTransportTest, JsonArgumentsAreReadThenDispatchedAndTheReplyAnswersThePage) {
    auto answered = send_json("set_duplicate_mode", R"({"mode":"keep_both"})");
    EXPECT_TRUE(calls.empty()) << "nothing is dispatched before the body has been read";
    reads.run_all();
    EXPECT_EQ(calls, std::vector<std::string>{"set_duplicate_mode"});
    EXPECT_EQ(json_arguments, std::vector<std::string>{R"({"mode":"keep_both"})"});
    EXPECT_EQ(answered->answers, std::vector<Answer>{(Answer{kStatusOk, R"("done")"})});
    // The origin is granted through the responder and not through the answer's own headers, which
    // the preflight test below inspects separately.
    EXPECT_EQ(answered->allow_origin, std::string(kOrigin));
    // The responder is let go once the reply has gone out, so a finished call does not keep hold
    // of the engine's request.
    EXPECT_TRUE(answered->destroyed);
}

// Four reasons to refuse before reading: a wrong method, an unknown command, a content type that
// is not accepted, and a raw body without the headers that describe its part. Each request does
// have a body, so the absence of waiting reads shows that the gate came first.
TEST_F(CommandTransportTest, ARequestRefusedAtTheGateIsAnsweredWithoutReadingItsBody) {
    auto by_get = send("get_settings", typed("application/json"), "{}", "GET");
    auto unknown = send_json("get_secrets", "{}");
    auto wrong_type = send("get_settings", typed("text/plain"), "{}");
    auto no_part_head = send("save_sample", typed("application/octet-stream"), "x");
    EXPECT_EQ(reads.waiting(), 0u);
    for (const auto& answered : std::vector{by_get, unknown, wrong_type, no_part_head}) {
        ASSERT_EQ(answered->answers.size(), 1u);
        EXPECT_NE(answered->answers[0].status, kStatusOk);
    }
    EXPECT_EQ(by_get->answers[0].status, kStatusMethodNotAllowed);
    EXPECT_EQ(wrong_type->answers[0].status, kStatusUnsupportedBody);
    EXPECT_TRUE(calls.empty());
    // Each refusal is logged with the step that refused it; nothing of a body is in the log.
    const auto logged = debug_log.messages();
    // An assertion and not an expectation, because the lines below index the four messages in the
    // order the requests were sent.
    ASSERT_EQ(logged.size(), 4u) << debug_log.text();
    EXPECT_TRUE(logged[0].starts_with("get_settings refused by the permission check (page ")) << logged[0];
    EXPECT_TRUE(logged[1].starts_with("get_secrets refused by the permission check")) << logged[1];
    EXPECT_TRUE(logged[2].starts_with("get_settings refused by the transport: ")) << logged[2];
    EXPECT_TRUE(logged[3].starts_with("save_sample refused by the transport: ")) << logged[3];
    // Three of the four requests carried "{}" as their body, so finding that text would mean a
    // body had leaked into the log.
    EXPECT_EQ(debug_log.text().find("{}"), std::string::npos) << debug_log.text();
}

// There is no `run_all` here: with nothing to read, the call is dispatched and answered before
// `receive` returns.
TEST_F(CommandTransportTest, ACallWithoutABodyHasEmptyArguments) {
    auto answered = send("get_settings", typed("application/json"), std::nullopt);
    EXPECT_EQ(json_arguments, std::vector<std::string>{""});
    EXPECT_EQ(answered->answers, std::vector<Answer>{(Answer{kStatusOk, R"("done")"})});
}

// Tests both sides of the limit: one byte over is refused as too large, exactly the limit is
// dispatched. The body is nothing but spaces, so this also shows that the transport passes the
// text on without parsing it as JSON.
TEST_F(CommandTransportTest, ArgumentsOverTheLimitAreRefused) {
    auto answered = send_json("open_external", std::string(kMaxArgumentsSize + 1, ' '));
    reads.run_all();
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(answered->answers.size(), 1u);
    EXPECT_EQ(answered->answers[0].status, kStatusTooLarge);

    auto just_fits = send_json("open_external", std::string(kMaxArgumentsSize, ' '));
    reads.run_all();
    EXPECT_EQ(calls, std::vector<std::string>{"open_external"});
}

// The buffer for arguments grows with them instead of starting at the limit, and arguments of every length
// arrive whole.
TEST_F(CommandTransportTest, ArgumentsAreReadIntoABufferThatGrowsWithThem) {
    send_json("get_settings", "{}");
    reads.run_all();
    // The first buffer has 4096 bytes. The two bytes of "{}" do not fill it, and that short read
    // is enough to end the body without asking again.
    EXPECT_EQ(reads.asked(), std::vector<std::size_t>{4096});

    const std::string url = R"({"url":"https://example.com/)";
    std::vector<std::string> sent;
    // One byte under, exactly at and one byte over the first buffer, then a size that needs it to
    // grow further. The exact fit matters most: a read that fills the buffer cannot tell whether
    // the body has ended.
    for (std::size_t size : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{70000}}) {
        // Pads the address so that the whole text has exactly `size` bytes. The opening takes 28
        // and the closing quote and brace take 2, so a size of 4095 needs 4065 letters.
        sent.push_back(url + std::string(size - url.size() - 2, 'a') + R"("})");
        send_json("open_external", sent.back());
        reads.run_all();
    }
    // The "{}" sent first plus the four sizes; the comparison below skips that first entry.
    EXPECT_EQ(json_arguments.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(json_arguments.begin() + 1, json_arguments.end()), sent);
    // A buffer one byte larger than the limit is enough to notice arguments that are too long, so
    // no read needs to ask for more.
    EXPECT_LE(*std::max_element(reads.asked().begin(), reads.asked().end()), kMaxArgumentsSize + 1);
}

TEST_F(CommandTransportTest, ANameTheDispatcherDoesNotTakeIsUnknown) {
    // `get_settings` passes the gate, so the refusal tested here comes from the dispatcher
    // returning false after the body has been read.
    take_calls = false;
    auto answered = send_json("get_settings", "{}");
    reads.run_all();
    EXPECT_EQ(answered->answers, std::vector<Answer>{error(kStatusNotFound, "Unknown command")});
}

TEST_F(CommandTransportTest, AReadFailureRefusesTheCallWithTheEnginesText) {
    // The failure text is handed to `done` in place of bytes and must come back to the page after
    // the transport's own wording.
    auto answered = send("get_settings", typed("application/json"), "{}", "POST", "connection reset");
    reads.run_all();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(
        answered->answers,
        std::vector<Answer>{error(kStatusBadRequest, "The call's data could not be read: connection reset")});
}

// The total of 7 is made of "kick" at offset 0 and "wav" at offset 4. The first part leaves the
// call open and gets an acknowledgement; the part that completes the total gets the dispatcher's
// reply instead.
TEST_F(CommandTransportTest, ARawBodyInPartsIsAcknowledgedPartByPartAndDispatchedWhole) {
    auto first = send_part("c1", 0, 7, "kick");
    EXPECT_EQ(page_checks, std::vector<std::string>{"save_sample"})
        << "the page check runs on the first part";
    EXPECT_EQ(transport->calls_in_progress(), 1u);
    reads.run_all();
    EXPECT_EQ(first->answers, std::vector<Answer>{part_received()});
    EXPECT_TRUE(calls.empty());

    auto last = send_part("c1", 4, 7, "wav");
    reads.run_all();
    EXPECT_EQ(page_checks.size(), 1u) << "a later part of the same call is not checked again";
    ASSERT_EQ(raw_bodies.size(), 1u);
    EXPECT_EQ(raw_bodies[0], bytes_of("kickwav"));
    EXPECT_EQ(raw_headers[0].get("x-file-name"), "kick.wav");
    EXPECT_FALSE(raw_headers[0].get("x-kestrune-call").has_value()) << "the transport's headers are removed";
    EXPECT_EQ(last->answers, std::vector<Answer>{(Answer{kStatusOk, "7"})});
    // A dispatched call no longer counts as in progress, so its share of the transport's
    // bookkeeping is released.
    EXPECT_EQ(transport->calls_in_progress(), 0u);
}

// Storage of its own for a body: plain bytes standing in for a file.
class VectorBacking final : public base::Bytes::Backing {
  public:
    explicit VectorBacking(std::size_t size) : bytes_(size) {}
    // The vector keeps the size it was made with, so this span stays valid for as long as the
    // backing itself.
    std::span<std::uint8_t> bytes() override { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// The parts are sent in reverse, offset 4 before offset 0, and must still form "kickwav".
// Whichever part arrives first opens the call, so storage is asked for once, with the total of 7
// and not the size of that part.
TEST_F(CommandTransportTest, ABodyIsReceivedWhereTheApplicationPlacesItOnceThePageCheckHasPassed) {
    std::vector<std::pair<std::string, std::uint64_t>> placed;
    transport = make_transport([&placed](std::string_view command, std::uint64_t total) {
        placed.emplace_back(command, total);
        return std::optional<base::Bytes>(base::Bytes::backed_by(std::make_unique<VectorBacking>(total)));
    });
    send_part("c1", 4, 7, "wav");
    reads.run_all();
    send_part("c1", 0, 7, "kick");
    reads.run_all();
    using Placed = std::pair<std::string, std::uint64_t>;
    EXPECT_EQ(placed, (std::vector<Placed>{{"save_sample", 7}}));
    ASSERT_EQ(raw_bodies.size(), 1u);
    EXPECT_EQ(raw_bodies[0], bytes_of("kickwav"));
    EXPECT_EQ(raw_in_own_storage, std::vector<bool>{true});

    // A page that may not call the command is refused before anything is placed.
    refuse_page = true;
    // A new call id is needed to reach the page check again. The count staying at 1 shows that the
    // refusal came before `place_body` was asked.
    send_part("c2", 0, 7, "kick");
    EXPECT_EQ(placed.size(), 1u);
}

// An empty optional from `place_body` is not an error: the transport falls back to memory of its
// own, seen here as a body without a backing. The part covers the whole total, so a single request
// completes the call.
TEST_F(CommandTransportTest, ABodyTheApplicationDoesNotPlaceIsKeptInMemory) {
    transport = make_transport([](std::string_view, std::uint64_t) { return std::optional<base::Bytes>(); });
    send_part("c1", 0, 7, "kickwav");
    reads.run_all();
    ASSERT_EQ(raw_bodies.size(), 1u);
    EXPECT_EQ(raw_bodies[0], bytes_of("kickwav"));
    EXPECT_EQ(raw_in_own_storage, std::vector<bool>{false});
}

// A total of 0 leaves nothing to collect, so the call is dispatched inside `receive` without a
// read, a page check by the transport or an open call.
TEST_F(CommandTransportTest, AnEmptyRawBodyGoesToTheDispatcherWithoutParts) {
    auto answered = send_part("c1", 0, 0, "");
    EXPECT_EQ(reads.waiting(), 0u);
    EXPECT_TRUE(page_checks.empty());
    ASSERT_EQ(raw_bodies.size(), 1u);
    EXPECT_TRUE(raw_bodies[0].empty());
    EXPECT_EQ(answered->answers, std::vector<Answer>{(Answer{kStatusOk, "0"})});
}

// The refusal arrives before `run_all` is called: the check runs when the first part is received,
// ahead of any buffer or read. The page gets the check's own text, and the log adds the command
// and the stage.
TEST_F(CommandTransportTest, APageThatMayNotCallTheCommandGetsNoBufferAndNoRead) {
    refuse_page = true;
    auto answered = send_part("c1", 0, 7, "kick");
    EXPECT_EQ(reads.waiting(), 0u);
    EXPECT_EQ(transport->calls_in_progress(), 0u);
    EXPECT_EQ(answered->answers,
              std::vector<Answer>{error(kStatusBadRequest, "Saving is only available on Kestrune pages")});
    EXPECT_EQ(debug_log.messages(),
              std::vector<std::string>{"save_sample refused before its body was read: Saving is "
                                       "only available on Kestrune pages"});
}

// A call that its headers already refuse (no usable file name, a bad sample id) is refused at its first part:
// nothing of the body is read or held, and the page's later parts are refused as belonging to an ended call,
// so a 1 GiB upload stops after the parts already on their way.
TEST_F(CommandTransportTest, ACallItsHeadersRefuseEndsAtItsFirstPartAfterThePageCheck) {
    refuse_headers = "Missing file name";
    auto first = send_part("c1", 0, 16, "kickwav!");
    EXPECT_EQ(reads.waiting(), 0u);
    EXPECT_EQ(transport->calls_in_progress(), 0u);
    EXPECT_EQ(first->answers, std::vector<Answer>{error(kStatusBadRequest, "Missing file name")});
    EXPECT_EQ(header_checks, std::vector<std::string>{"save_sample kick.wav 16"});
    // Offset 8 with 8 bytes would complete the total of 16 if the call were still open. Its
    // refusal shows that the id is remembered as ended and does not start a new call.
    auto later = send_part("c1", 8, 16, "kickwav!");
    EXPECT_EQ(reads.waiting(), 0u);
    EXPECT_EQ(later->answers,
              std::vector<Answer>{error(kStatusBadRequest, "The upload of this call has already ended")});
    EXPECT_EQ(header_checks.size(), 1u) << "the rules run once per call";
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(debug_log.messages().front(),
              "save_sample refused before its body was read: Missing file name");

    // The page check comes first: an untrusted page learns nothing of its headers.
    refuse_page = true;
    // Uses a new id, since "c1" has ended and would be refused for that reason before the page
    // check could be seen to act.
    auto untrusted = send_part("c2", 0, 16, "kickwav!");
    EXPECT_EQ(untrusted->answers,
              std::vector<Answer>{error(kStatusBadRequest, "Saving is only available on Kestrune pages")});
    EXPECT_EQ(header_checks.size(), 1u);
}

TEST_F(CommandTransportTest, ATotalOverTheLimitIsDispatchedMarkedOversizedWithoutReading) {
    // The total is 1 GiB plus one byte. The transport leaves the refusal to the dispatcher: it
    // passes on an empty body marked oversized, and this fixture's `dispatch` replies with its
    // size, "0".
    auto answered = send_part("c1", 0, 1073741825ULL, "kick");
    EXPECT_EQ(reads.waiting(), 0u);
    ASSERT_EQ(oversized.size(), 1u);
    EXPECT_TRUE(oversized[0]);
    EXPECT_EQ(answered->answers, std::vector<Answer>{(Answer{kStatusOk, "0"})});
}

TEST_F(CommandTransportTest, APartLongerThanItSaidEndsTheCall) {
    // The part claims 4 bytes but carries 8. The total of 8 would have room for them, so it is the
    // declared length alone that is broken.
    auto answered = send_part("c1", 0, 8, "kickwav!", std::nullopt, 4);
    reads.run_all();
    EXPECT_EQ(answered->answers,
              std::vector<Answer>{error(kStatusBadRequest, "A part of the upload is longer than it said")});
    EXPECT_EQ(transport->calls_in_progress(), 0u);
    auto later = send_part("c1", 4, 8, "wav!");
    reads.run_all();
    ASSERT_EQ(later->answers.size(), 1u);
    EXPECT_EQ(later->answers[0].status, kStatusBadRequest) << "a later part of an ended call is refused";
    EXPECT_TRUE(calls.empty());
}

TEST_F(CommandTransportTest, AShortPartOrAFailedPartReadEndsTheCall) {
    // Claims 4 bytes but the body ends after 3. Accepting it would leave a gap before offset 4
    // that no later part would fill.
    auto shorter = send_part("c1", 0, 8, "kic", std::nullopt, 4);
    reads.run_all();
    ASSERT_EQ(shorter->answers.size(), 1u);
    EXPECT_EQ(shorter->answers[0].status, kStatusBadRequest);
    EXPECT_EQ(transport->calls_in_progress(), 0u);

    // A second id, because the short part has already ended "c1". Here the read itself fails, and
    // the page is given the reader's text.
    auto failed = send_part("c2", 0, 8, "kick", "stream closed");
    reads.run_all();
    EXPECT_EQ(failed->answers, std::vector<Answer>{error(
                                   kStatusBadRequest, "The call's data could not be read: stream closed")});
    EXPECT_EQ(transport->calls_in_progress(), 0u);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CommandTransportTest, PartsThatStopArriveAreDroppedWhenTheyExpire) {
    send_part("c1", 0, 8, "kick");
    reads.run_all();
    ASSERT_EQ(transport->calls_in_progress(), 1u);
    // The time is passed in, so the test moves it an hour ahead instead of waiting for the upload
    // to go stale.
    transport->expire(CommandTransport::Clock::now() + std::chrono::hours(1));
    EXPECT_EQ(transport->calls_in_progress(), 0u);
}

// A reload or a navigation of the web view commits a new document: the old document's uploads end at once,
// and their later parts are refused, so a page that walked away holds no buffer.
TEST_F(CommandTransportTest, ANewDocumentInTheWebViewEndsItsOpenCallsAtOnce) {
    send_part("c1", 0, 12, "kick");
    send_part("c2", 0, 12, "snare");
    reads.run_all();
    ASSERT_EQ(transport->calls_in_progress(), 2u);
    // Another web view's commit ends nothing here.
    const fakes::FakeWindow other("other", std::string(kPage));
    transport->end_calls_of(other);
    ASSERT_EQ(transport->calls_in_progress(), 2u);

    window->set_address(std::string(kPage));  // the same page, reloaded
    transport->end_calls_of(*window);

    EXPECT_EQ(transport->calls_in_progress(), 0u);
    // These 8 bytes at offset 4 would have completed the total of 12, so the refusal is due to the
    // ended call and not to a part that does not fit.
    auto later = send_part("c1", 4, 12, "wav.....");
    reads.run_all();
    EXPECT_EQ(later->answers,
              std::vector<Answer>{error(kStatusBadRequest, "The upload of this call has already ended")});
    // The new document's own upload is taken as usual.
    auto fresh = send_part("c3", 0, 3, "hat");
    reads.run_all();
    EXPECT_EQ(fresh->answers, std::vector<Answer>{(Answer{kStatusOk, "3"})});
    // Of the three uploads, the one from the new document is the one that reached the dispatcher.
    EXPECT_TRUE(calls == std::vector<std::string>{"save_sample"});
}

// Without word of the commit (a backend that does not report it), the new document's first part under an
// old call's id ends that call.
TEST_F(CommandTransportTest, APartSentFromANewDocumentUnderAnOldCallEndsIt) {
    send_part("c1", 0, 12, "kick");
    reads.run_all();
    // Setting the address again stands for a newly committed document even though the address is
    // the same. `end_calls_of` is left out on purpose, so the transport has to notice the change
    // from the part itself.
    window->set_address(std::string(kPage));
    auto later = send_part("c1", 4, 12, "wav.....");
    reads.run_all();
    EXPECT_EQ(later->answers,
              std::vector<Answer>{error(kStatusBadRequest, "The upload of this call has already ended")});
    EXPECT_EQ(transport->calls_in_progress(), 0u);
}

TEST_F(CommandTransportTest, AReplyFromAnotherThreadAnswersThePage) {
    hold_replies = true;
    auto answered = send_json("choose_download_folder", "{}");
    reads.run_all();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(answered->answers.empty());
    // The slot is moved into the thread, and sending it needs a mutable lambda. Joining before the
    // comparison ensures that the answer has been written when this thread reads the log.
    std::thread task([slot = std::move(held[0])]() mutable { slot.send(base::Reply("null")); });
    task.join();
    EXPECT_EQ(answered->answers, std::vector<Answer>{(Answer{kStatusOk, "null"})});
}

// Both kinds of call have a read waiting when the transport is destroyed. `run_all` still copies
// into their buffers and calls `done`, so the buffers and responders must not depend on the
// transport, and the page must get an answer instead of waiting forever.
TEST_F(CommandTransportTest, ARequestWhoseReadEndsAfterTheTransportWentIsStillAnswered) {
    auto arguments = send_json("get_settings", "{}");
    auto part = send_part("c1", 0, 8, "kick");
    transport.reset();
    reads.run_all();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(arguments->answers,
              std::vector<Answer>{error(kStatusServerError, "The call could not be handled")});
    EXPECT_EQ(part->answers, std::vector<Answer>{error(kStatusServerError, "The call could not be handled")});
}

TEST_F(CommandTransportTest, APreflightFromThePageIsAllowedWithoutReadingOrDispatchingAnything) {
    base::Headers asked({{"Access-Control-Request-Method", "POST"},
                         {"Access-Control-Request-Headers", "content-type,x-file-name,x-kestrune-call"}});
    // The body is supplied so that the check for waiting reads means something: a preflight must
    // leave it alone even when there is one.
    auto answered = send("save_sample", std::move(asked), "ignored", "OPTIONS");
    EXPECT_EQ(reads.waiting(), 0u);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(page_checks.empty());
    EXPECT_EQ(transport->calls_in_progress(), 0u);
    ASSERT_EQ(answered->answers.size(), 1u);
    const Answer& answer = answered->answers[0];
    EXPECT_EQ(answer.status, 204u);
    EXPECT_TRUE(answer.body.empty());
    // The pairs are compared in order. The requested header names come back joined by a comma and
    // a space, and the answer may be cached for 7200 seconds, which is two hours. `Vary` tells
    // caches that the answer depends on the asking origin.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Access-Control-Allow-Origin", std::string(kOrigin)},
        {"Access-Control-Allow-Methods", "POST"},
        {"Access-Control-Allow-Headers", "content-type, x-file-name, x-kestrune-call"},
        {"Access-Control-Max-Age", "7200"},
        {"Vary", "Origin"},
    };
    EXPECT_EQ(answer.headers, expected);

    // The call that follows is served as before.
    auto call = send_json("get_settings", "{}");
    reads.run_all();
    EXPECT_EQ(call->answers, std::vector<Answer>{(Answer{kStatusOk, R"("done")"})});
}

TEST_F(CommandTransportTest, APreflightFromAnotherOriginGetsNoCorsHeader) {
    auto log = std::make_shared<Answered>();
    // Built by hand because `send` would add the page's own origin. The window and page address
    // are the usual ones, so the foreign `Origin` header is what decides.
    transport->receive(Request{
        .method = "OPTIONS",
        .path = "/get_settings",
        .window = window,
        .page_address = std::string(kPage),
        .headers = base::Headers({{"Origin", "https://example.com"},
                                  {"Access-Control-Request-Method", "POST"},
                                  {"Access-Control-Request-Headers", "content-type"}}),
        .body = nullptr,
        .responder = std::make_unique<RecordingResponder>(log),
    });
    EXPECT_FALSE(log->allow_origin.has_value());
    ASSERT_EQ(log->answers.size(), 1u);
    EXPECT_EQ(log->answers[0].status, kStatusForbidden);
    EXPECT_TRUE(log->answers[0].headers.empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(CommandTransportTest, AnOptionsRequestThatIsNoPreflightIsRefusedLikeAnyOtherMethod) {
    // Without `Access-Control-Request-Method` this is an ordinary request with an unsupported
    // method, so it gets the plain refusal and none of the preflight headers.
    auto answered = send("get_settings", typed("application/json"), "{}", "OPTIONS");
    ASSERT_EQ(answered->answers.size(), 1u);
    EXPECT_EQ(answered->answers[0].status, kStatusMethodNotAllowed);
    EXPECT_TRUE(answered->answers[0].headers.empty());
    EXPECT_EQ(reads.waiting(), 0u);
}

TEST_F(CommandTransportTest, AFrameOfAnotherOriginGetsNoAllowOrigin) {
    auto log = std::make_shared<Answered>();
    // Stands for a frame from elsewhere inside the page: the page address is right but the origin
    // is not. With no body to wait for, a call that passed the gate would be dispatched at once,
    // so the empty `calls` below shows that it was stopped.
    Request request{
        .method = "POST",
        .path = "/get_settings",
        .window = window,
        .page_address = std::string(kPage),
        .headers = base::Headers({{"Content-Type", "application/json"}, {"Origin", "https://example.com"}}),
        .body = nullptr,
        .responder = std::make_unique<RecordingResponder>(log),
    };
    transport->receive(std::move(request));
    EXPECT_FALSE(log->allow_origin.has_value());
    ASSERT_EQ(log->answers.size(), 1u);
    EXPECT_EQ(log->answers[0].status, kStatusForbidden);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace kestrune::transport
