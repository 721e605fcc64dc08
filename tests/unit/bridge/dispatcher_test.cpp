#include "bridge/dispatcher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "fakes/fake_work_queue.hpp"
#include "fakes/reply_log.hpp"

namespace kestrune::bridge {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

constexpr std::string_view kTrustedPage = "https://farrowdeck.com/kestrune";
constexpr std::string_view kFrontPage = "https://farrowdeck.com/";
const std::string kUpperId = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
const std::string kLowerId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

// What a command's work saw, copied while the call was alive.
struct SeenCall {
    std::string command;
    std::string argument;
    std::string sample_id;
    bool raw = false;
    std::size_t body_size = 0;
    std::optional<std::string> file_name;
    std::shared_ptr<platform::Window> window;
    std::thread::id thread;
};

class WorkLog {
  public:
    // The thread each task command's start ran on, in order.
    void note_start() {
        std::lock_guard lock(mutex_);
        start_threads_.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> start_threads() const {
        std::lock_guard lock(mutex_);
        return start_threads_;
    }

    CommandWork work(std::string command, CommandOutcome outcome = json("done")) {
        return [this, command, outcome](const CheckedCall& call) {
            SeenCall seen;
            seen.command = command;
            seen.argument = call.argument;
            seen.sample_id = call.sample_id;
            seen.raw = call.raw != nullptr;
            if (call.raw) {
                seen.body_size = call.raw->body.size();
                if (auto name = call.raw->headers.get("x-file-name")) {
                    seen.file_name = std::string(*name);
                }
            }
            seen.window = call.window;
            seen.thread = std::this_thread::get_id();
            std::lock_guard lock(mutex_);
            seen_.push_back(std::move(seen));
            return outcome;
        };
    }
    std::vector<SeenCall> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<SeenCall> seen_;
    std::vector<std::thread::id> start_threads_;
};

std::string unanswered_text(std::string_view command) {
    return std::string(command) + " went unanswered";
}

base::CallInput json_input(std::string text) {
    return base::JsonInput{std::move(text)};
}

base::CallInput raw_input(std::size_t size, std::vector<std::pair<std::string, std::string>> headers = {}) {
    std::vector<std::uint8_t> bytes(size, 0x5a);
    return base::RawInput{base::Bytes::copy_of(bytes), base::Headers(std::move(headers))};
}

base::CallInput oversized_input(std::vector<std::pair<std::string, std::string>> headers = {}) {
    base::RawInput raw;
    raw.headers = base::Headers(std::move(headers));
    raw.oversized = true;
    return raw;
}

// Input that passes argument decoding and the input rules of each command.
base::CallInput valid_input(std::string_view command) {
    if (command == "set_duplicate_mode") {
        return json_input(R"({"mode":"keep_both"})");
    }
    if (command == "has_drag_file" || command == "start_sample_drag") {
        return json_input(R"({"sampleId":")" + kUpperId + R"("})");
    }
    if (command == "open_external") {
        return json_input(R"({"url":"https://example.com/"})");
    }
    if (command == "save_sample") {
        return raw_input(3, {{"x-file-name", "kick.wav"}});
    }
    if (command == "prepare_drag") {
        return raw_input(3, {{"x-sample-id", kUpperId}, {"x-file-name", "kick.wav"}});
    }
    return json_input("{}");
}

class DispatcherTest : public ::testing::Test {
  protected:
    // Replies outlive the shell, whose destructor waits for every task.
    fakes::ReplyLog replies;
    WorkLog work;
    fakes::FakeShell shell;
    fakes::FakeWorkQueue library_queue;
    fakes::FakeLog log;
    std::shared_ptr<fakes::FakeWindow> window =
        std::make_shared<fakes::FakeWindow>("main", std::string(kTrustedPage));

    CommandHandlers all_handlers() {
        CommandHandlers handlers;
        for (const auto& command : kCommands) {
            handlers.emplace(std::string(command.name), work.work(std::string(command.name)));
        }
        return handlers;
    }

    // Work given as a reply for a library command runs as its file work, on the library queue.
    static void as_library_work(CommandHandlers& handlers) {
        for (const auto& command : kCommands) {
            auto given = handlers.find(command.name);
            if (command.runs != Runs::library || given == handlers.end()) {
                continue;
            }
            if (const auto* run = std::get_if<CommandWork>(&given->second)) {
                given->second = LibraryWork([run = *run](const CheckedCall& call) {
                    return base::Result<FileWork>([run, call] { return run(call); });
                });
            }
        }
    }

    // Work given as a reply for a task command runs as its finish: the start notes its thread and hands the
    // finish on at once, as a picker or drag source that answers at once does.
    void as_task_work(CommandHandlers& handlers) {
        for (const auto& command : kCommands) {
            auto given = handlers.find(command.name);
            if (command.runs != Runs::task || given == handlers.end()) {
                continue;
            }
            if (const auto* run = std::get_if<CommandWork>(&given->second)) {
                given->second = TaskWork{
                    .start =
                        [this, run = *run](const CheckedCall& call, TaskCompletion done) {
                            work.note_start();
                            done([run, call] { return run(call); });
                        },
                    .unanswered = unanswered_text(command.name),
                };
            }
        }
    }

    // The given work, and the recording work for every other command.
    Dispatcher dispatcher_with(CommandHandlers handlers) {
        handlers.merge(all_handlers());
        as_library_work(handlers);
        as_task_work(handlers);
        return Dispatcher(shell, log, trusted_hosts("farrowdeck.com"), std::move(handlers), library_queue);
    }

    base::Call make_call(std::string_view command, base::CallInput input) {
        return base::Call{std::string(command), std::move(input), base::CallingPage{window}, replies.slot()};
    }

    // Dispatches one call and waits until every task has ended; gives the only reply.
    base::Reply call_once(Dispatcher& dispatcher, std::string_view command, base::CallInput input) {
        base::Call call = make_call(command, std::move(input));
        EXPECT_TRUE(dispatcher.dispatch(call));
        shell.wait_idle();
        library_queue.run_all();
        const auto all = replies.replies();
        EXPECT_EQ(all.size(), 1u) << command;
        return all.empty() ? base::Reply(base::fail("no reply")) : all.back();
    }
};

// ---- names ----

class UnknownNameDispatchTest : public DispatcherTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnknownNameDispatchTest, IsNotTakenAndTheCallIsLeftUntouched) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    base::Call call = make_call(GetParam(), json_input(R"({"mode":"keep_both"})"));
    EXPECT_FALSE(dispatcher.dispatch(call));
    EXPECT_FALSE(call.reply.replied());
    EXPECT_EQ(std::get<base::JsonInput>(call.input).text, R"({"mode":"keep_both"})");
    EXPECT_EQ(replies.count(), 0u);
    EXPECT_EQ(window->address_reads(), 0);
    EXPECT_EQ(shell.spawned_tasks(), 0);
    EXPECT_TRUE(work.seen().empty());
    call.reply.send(base::fail("command not found"));  // the transport answers it itself
    EXPECT_EQ(replies.count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownNameDispatchTest,
                         ::testing::Values("Set_duplicate_mode", "set_duplicate_mode ", "set-duplicate-mode",
                                           "START_SAMPLE_DRAG", "start-sample-drag", "",
                                           "plugin:dialog|open"));

// ---- every command, trusted and untrusted ----

class EachCommandTest : public DispatcherTest, public ::testing::WithParamInterface<CommandSpec> {};

TEST_P(EachCommandTest, TrustedPageReachesTheWorkAndGetsItsReply) {
    const CommandSpec& command = GetParam();
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    EXPECT_EQ(call_once(dispatcher, command.name, valid_input(command.name)), base::Reply(R"("done")"));
    const auto seen = work.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, command.name);
    EXPECT_EQ(seen[0].window, window);
    EXPECT_EQ(seen[0].raw, command.input.kind == InputKind::raw_body);
    EXPECT_EQ(window->address_reads(), 1);
    EXPECT_EQ(shell.spawned_tasks(), command.runs == Runs::task ? 1 : 0);
}

TEST_P(EachCommandTest, MainThreadCommandsReplyBeforeDispatchReturnsTasksAfter) {
    const CommandSpec& command = GetParam();
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    base::Call call = make_call(command.name, valid_input(command.name));
    EXPECT_TRUE(dispatcher.dispatch(call));
    if (command.runs == Runs::main_thread) {
        EXPECT_EQ(replies.count(), 1u);
        EXPECT_EQ(shell.spawned_tasks(), 0);
        EXPECT_EQ(shell.main_work_runs(), 0);  // the address was read inline, not through a hop
    } else if (command.runs == Runs::library) {
        // Checked on the main thread, written on the library worker: the reply waits for the file.
        EXPECT_EQ(window->address_reads(), 1);
        EXPECT_EQ(replies.count(), 0u);
        EXPECT_EQ(library_queue.queued(), 1u);
        EXPECT_TRUE(library_queue.run_next());
        EXPECT_EQ(replies.count(), 1u);
        EXPECT_EQ(shell.spawned_tasks(), 0);
        EXPECT_EQ(shell.main_work_runs(), 0);
    } else {
        EXPECT_EQ(shell.spawned_tasks(), 1);
        shell.wait_idle();
        EXPECT_EQ(replies.count(), 1u);
        EXPECT_EQ(shell.main_work_runs(), 1);    // one visit: the page check and the start
        EXPECT_EQ(shell.spawned_blocking(), 1);  // the finish
    }
}

TEST_P(EachCommandTest, UntrustedPageGetsTheDenialAndNothingIsRead) {
    const CommandSpec& command = GetParam();
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    window->set_address(std::string(kFrontPage));
    EXPECT_EQ(call_once(dispatcher, command.name, valid_input(command.name)),
              base::Reply(base::fail(std::string(command.denial))));
    EXPECT_TRUE(work.seen().empty());
    EXPECT_EQ(window->address_reads(), 1);
}

TEST_P(EachCommandTest, UnreadableAddressIsUnknownPage) {
    const CommandSpec& command = GetParam();
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    window->set_address(std::nullopt);
    EXPECT_EQ(call_once(dispatcher, command.name, valid_input(command.name)),
              base::Reply(base::fail("Unknown page")));
    EXPECT_TRUE(work.seen().empty());
}

TEST_P(EachCommandTest, AddressThatDoesNotParseIsUnknownPage) {
    const CommandSpec& command = GetParam();
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    window->set_address("https://farrowdeck.com:99999/kestrune");
    EXPECT_EQ(call_once(dispatcher, command.name, valid_input(command.name)),
              base::Reply(base::fail("Unknown page")));
    EXPECT_TRUE(work.seen().empty());
}

TEST_P(EachCommandTest, LocalContentGetsTheDenial) {
    const CommandSpec& command = GetParam();
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    window->set_address("kestrune-app://localhost/index.html");
    EXPECT_EQ(call_once(dispatcher, command.name, valid_input(command.name)),
              base::Reply(base::fail(std::string(command.denial))));
    EXPECT_TRUE(work.seen().empty());
}

TEST_P(EachCommandTest, ATableWithoutTheCommandsWorkIsRefused) {
    const CommandSpec& command = GetParam();
    CommandHandlers handlers = all_handlers();
    as_library_work(handlers);
    as_task_work(handlers);
    handlers.erase(std::string(command.name));
    try {
        Dispatcher dispatcher(shell, log, trusted_hosts("farrowdeck.com"), std::move(handlers),
                              library_queue);
        ADD_FAILURE() << "a dispatcher without work for " << command.name << " was made";
    } catch (const std::invalid_argument& refused) {
        EXPECT_EQ(std::string(refused.what()), "no work for the command " + std::string(command.name));
    }
}

// A library command needs its main-thread step that gives the file work, a task command its start, every
// other command its reply: work of any other kind, or a start that is empty, is refused.
TEST_P(EachCommandTest, WorkOfTheWrongKindIsRefused) {
    const CommandSpec& command = GetParam();
    const std::vector<std::pair<Runs, Work>> kinds = {
        {Runs::main_thread, work.work(std::string(command.name))},
        {Runs::library,
         LibraryWork([](const CheckedCall&) -> base::Result<FileWork> { return base::fail("not used"); })},
        {Runs::task, TaskWork{.start = [](const CheckedCall&, TaskCompletion) {}, .unanswered = "not used"}},
    };
    for (const auto& [kind, wrong] : kinds) {
        if (kind == command.runs) {
            continue;
        }
        CommandHandlers handlers = all_handlers();
        as_library_work(handlers);
        as_task_work(handlers);
        handlers.at(std::string(command.name)) = wrong;
        EXPECT_THROW(
            Dispatcher(shell, log, trusted_hosts("farrowdeck.com"), std::move(handlers), library_queue),
            std::invalid_argument)
            << static_cast<int>(kind);
    }
    if (command.runs == Runs::task) {
        CommandHandlers handlers = all_handlers();
        as_library_work(handlers);
        handlers.at(std::string(command.name)) = TaskWork{.start = nullptr, .unanswered = "not used"};
        EXPECT_THROW(
            Dispatcher(shell, log, trusted_hosts("farrowdeck.com"), std::move(handlers), library_queue),
            std::invalid_argument);
    }
}

TEST_P(EachCommandTest, ThrowingWorkStillRepliesOnce) {
    const CommandSpec& command = GetParam();
    CommandHandlers handlers;
    handlers.emplace(std::string(command.name),
                     [](const CheckedCall&) -> CommandOutcome { throw std::runtime_error("disk on fire"); });
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    const base::Reply reply = call_once(dispatcher, command.name, valid_input(command.name));
    ASSERT_FALSE(reply.has_value());
    EXPECT_THAT(reply.error().message, HasSubstr("disk on fire"));
    EXPECT_THAT(reply.error().message, HasSubstr(std::string(command.name)));
}

INSTANTIATE_TEST_SUITE_P(Commands, EachCommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- argument decoding comes before the page check ----

TEST_F(DispatcherTest, MissingArgumentIsTheBridgesErrorEvenForAnUntrustedPage) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    window->set_address(std::string(kFrontPage));
    EXPECT_EQ(
        call_once(dispatcher, "set_duplicate_mode", json_input("{}")),
        base::Reply(base::fail("Invalid args for command set_duplicate_mode: missing required key mode")));
    EXPECT_EQ(window->address_reads(), 0);
    EXPECT_TRUE(work.seen().empty());
}

TEST_F(DispatcherTest, MistypedArgumentIsTheBridgesError) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    EXPECT_EQ(
        call_once(dispatcher, "set_duplicate_mode", json_input(R"({"mode":2})")),
        base::Reply(base::fail("Invalid args for command set_duplicate_mode: key mode must be a string")));
    EXPECT_EQ(window->address_reads(), 0);
    EXPECT_TRUE(work.seen().empty());
}

TEST_F(DispatcherTest, TaskCommandDecodesItsArgumentInsideTheTask) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    base::Call call = make_call("start_sample_drag", json_input(R"({"sample_id":"x"})"));
    EXPECT_TRUE(dispatcher.dispatch(call));
    shell.wait_idle();
    EXPECT_EQ(shell.spawned_tasks(), 1);
    ASSERT_EQ(replies.count(), 1u);
    EXPECT_EQ(
        replies.replies()[0],
        base::Reply(base::fail("Invalid args for command start_sample_drag: missing required key sampleId")));
    EXPECT_EQ(shell.main_work_runs(), 0);  // the page's address was never asked for
    EXPECT_EQ(window->address_reads(), 0);
}

// ---- the arguments as the work sees them ----

TEST_F(DispatcherTest, SampleIdArgumentIsLoweredInAsciiOnly) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    call_once(dispatcher, "has_drag_file", json_input(R"({"sampleId":"AbC-\u00c9-{X}"})"));
    ASSERT_EQ(work.seen().size(), 1u);
    EXPECT_EQ(work.seen()[0].argument, "abc-\xc3\x89-{x}");
}

TEST_F(DispatcherTest, StartSampleDragArgumentIsLoweredToo) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    call_once(dispatcher, "start_sample_drag", valid_input("start_sample_drag"));
    ASSERT_EQ(work.seen().size(), 1u);
    EXPECT_EQ(work.seen()[0].argument, kLowerId);
}

TEST_F(DispatcherTest, ModeAndUrlArriveAsSent) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    call_once(dispatcher, "set_duplicate_mode", json_input(R"({"mode":" KEEP_BOTH"})"));
    ASSERT_EQ(work.seen().size(), 1u);
    // The library refuses this with "Unknown option"; the frame passes the text on untouched.
    EXPECT_EQ(work.seen()[0].argument, " KEEP_BOTH");

    base::Call call = make_call("open_external", json_input(R"({"url":"HTTPS://Example.COM/A"})"));
    EXPECT_TRUE(dispatcher.dispatch(call));
    ASSERT_EQ(work.seen().size(), 2u);
    EXPECT_EQ(work.seen()[1].argument, "HTTPS://Example.COM/A");
}

TEST_F(DispatcherTest, CommandsWithoutArgumentsIgnoreTheirInput) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    EXPECT_EQ(call_once(dispatcher, "get_settings", json_input("not json at all")), base::Reply(R"("done")"));
    base::Call call = make_call("take_auth_code", raw_input(4));
    EXPECT_TRUE(dispatcher.dispatch(call));
    EXPECT_EQ(replies.replies(),
              (std::vector<base::Reply>{base::Reply(R"("done")"), base::Reply(R"("done")")}));
}

// ---- raw input rules ----

struct RawCase {
    std::string name;
    std::string command;
    std::function<base::CallInput()> input;
    base::Result<std::string>
        outcome;  // the work's view (sample id for prepare_drag), or the frame's message
};

class RawInputRulesTest : public DispatcherTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawInputRulesTest, FromATrustedPage) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    const base::Reply reply = call_once(dispatcher, GetParam().command, GetParam().input());
    if (GetParam().outcome) {
        EXPECT_EQ(reply, base::Reply(R"("done")"));
        ASSERT_EQ(work.seen().size(), 1u);
        EXPECT_EQ(work.seen()[0].sample_id, *GetParam().outcome);
    } else {
        EXPECT_EQ(reply, base::Reply(std::unexpected(GetParam().outcome.error())));
        EXPECT_TRUE(work.seen().empty());
    }
}

TEST_P(RawInputRulesTest, FromAnUntrustedPageOnlyTheDenial) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    window->set_address("https://farrowdeck.com/kestrune-old");
    EXPECT_EQ(call_once(dispatcher, GetParam().command, GetParam().input()),
              base::Reply(base::fail(std::string(find_command(GetParam().command)->denial))));
    EXPECT_TRUE(work.seen().empty());
}

const std::vector<std::pair<std::string, std::string>> kNamed = {{"x-file-name", "kick.wav"}};

INSTANTIATE_TEST_SUITE_P(
    Rules, RawInputRulesTest,
    ::testing::Values(
        RawCase{"SaveOneByte", "save_sample", [] { return raw_input(1, kNamed); }, std::string()},
        RawCase{"SaveWithoutFileNameIsTheLibrarysBusiness", "save_sample", [] { return raw_input(1); },
                std::string()},
        RawCase{"SaveJsonArguments", "save_sample", [] { return json_input(R"({"bytes":[1,2]})"); },
                base::fail("Expected file data")},
        RawCase{"SaveMalformedJson", "save_sample", [] { return json_input("{{{"); },
                base::fail("Expected file data")},
        RawCase{"SaveEmptyBody", "save_sample", [] { return raw_input(0, kNamed); },
                base::fail("File is empty or too large")},
        RawCase{"SaveOversized", "save_sample", [] { return oversized_input(kNamed); },
                base::fail("File is empty or too large")},
        RawCase{"DragUpperCaseId", "prepare_drag",
                [] {
                    return raw_input(2, {{"x-sample-id", kUpperId}, {"x-file-name", "a.wav"}});
                },
                kLowerId},
        RawCase{"DragMixedCaseHeaderName", "prepare_drag",
                [] {
                    return raw_input(2, {{"X-Sample-Id", kLowerId}, {"x-file-name", "a.wav"}});
                },
                kLowerId},
        RawCase{"DragWithoutFileNameIsTheWorksBusiness", "prepare_drag",
                [] {
                    return raw_input(2, {{"x-sample-id", kLowerId}});
                },
                kLowerId},
        RawCase{"DragJsonArguments", "prepare_drag", [] { return json_input("{}"); },
                base::fail("Expected file data")},
        RawCase{"DragEmptyBodyBeforeSampleId", "prepare_drag", [] { return raw_input(0); },
                base::fail("File is empty or too large")},
        RawCase{"DragOversizedBeforeSampleId", "prepare_drag",
                [] {
                    return oversized_input({{"x-sample-id", kLowerId}});
                },
                base::fail("File is empty or too large")},
        RawCase{"DragBadIdAndNoFileName", "prepare_drag",
                [] {
                    return raw_input(2, {{"x-sample-id", "nope"}});
                },
                base::fail("Missing sample id")},
        RawCase{"DragNoIdHeader", "prepare_drag", [] { return raw_input(2, kNamed); },
                base::fail("Missing sample id")},
        RawCase{"DragEmptyIdHeader", "prepare_drag",
                [] {
                    return raw_input(2, {{"x-sample-id", ""}, {"x-file-name", "a.wav"}});
                },
                base::fail("Missing sample id")},
        RawCase{"DragIdInBraces", "prepare_drag",
                [] {
                    return raw_input(2, {{"x-sample-id", "{" + kLowerId + "}"}, {"x-file-name", "a.wav"}});
                },
                base::fail("Missing sample id")},
        RawCase{"DragIdWithNonAsciiByte", "prepare_drag",
                [] {
                    return raw_input(
                        2, {{"x-sample-id", kLowerId.substr(0, 35) + "\xc3"}, {"x-file-name", "a.wav"}});
                },
                base::fail("Missing sample id")}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(DispatcherTest, RawWorkSeesTheBodyAndHeaders) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    call_once(dispatcher, "save_sample", raw_input(5, {{"X-File-Name", "snare%20hit.wav"}}));
    ASSERT_EQ(work.seen().size(), 1u);
    EXPECT_TRUE(work.seen()[0].raw);
    EXPECT_EQ(work.seen()[0].body_size, 5u);
    EXPECT_EQ(work.seen()[0].file_name, "snare%20hit.wav");
}

// ---- replies ----

TEST_F(DispatcherTest, WorkErrorsReachThePageUnchanged) {
    CommandHandlers handlers;
    handlers.emplace("choose_download_folder", [](const CheckedCall&) -> CommandOutcome {
        return base::fail("DOWNLOAD_FOLDER_UNAVAILABLE");
    });
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    EXPECT_EQ(call_once(dispatcher, "choose_download_folder", json_input("{}")),
              base::Reply(base::fail("DOWNLOAD_FOLDER_UNAVAILABLE")));
}

TEST_F(DispatcherTest, ReplyValuesAreCompactJsonText) {
    CommandHandlers handlers;
    handlers.emplace("get_settings", [](const CheckedCall&) -> CommandOutcome {
        return json{{"version", "0.1.0"}, {"downloadDir", "/home/j\xc3\xb6rg/\xff"}, {"isDefault", true}};
    });
    handlers.emplace("take_auth_code", [](const CheckedCall&) -> CommandOutcome { return nullptr; });
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    EXPECT_EQ(
        call_once(dispatcher, "get_settings", json_input("{}")),
        base::Reply(
            "{\"downloadDir\":\"/home/j\xc3\xb6rg/\xef\xbf\xbd\",\"isDefault\":true,\"version\":\"0.1.0\"}"));
    base::Call call = make_call("take_auth_code", json_input("{}"));
    EXPECT_TRUE(dispatcher.dispatch(call));
    ASSERT_EQ(replies.count(), 2u);
    EXPECT_EQ(replies.replies()[1], base::Reply("null"));
}

TEST_F(DispatcherTest, WorkThrowingSomethingElseStillRepliesOnce) {
    CommandHandlers handlers;
    handlers.emplace("get_settings", [](const CheckedCall&) -> CommandOutcome { throw 42; });
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    const base::Reply reply = call_once(dispatcher, "get_settings", json_input("{}"));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "get_settings failed");
}

TEST_F(DispatcherTest, CallWithoutAWindowIsUnknownPage) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    for (std::string_view name : {"get_settings", "choose_download_folder"}) {
        base::Call call{std::string(name), json_input("{}"), base::CallingPage{nullptr}, replies.slot()};
        EXPECT_TRUE(dispatcher.dispatch(call));
    }
    shell.wait_idle();
    EXPECT_EQ(replies.replies(), (std::vector<base::Reply>{base::Reply(base::fail("Unknown page")),
                                                           base::Reply(base::fail("Unknown page"))}));
    EXPECT_TRUE(work.seen().empty());
}

// The check the transport runs on a raw body's first part, before any buffer exists.
TEST_F(DispatcherTest, ThePageCheckOfACommandGivesItsDenialAndRunsNoWork) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    EXPECT_TRUE(dispatcher.check_page("save_sample", window.get()).has_value());

    window->set_address(std::string(kFrontPage));
    EXPECT_EQ(dispatcher.check_page("save_sample", window.get()),
              base::Result<void>(base::fail("Saving is only available on Kestrune pages")));
    EXPECT_EQ(dispatcher.check_page("prepare_drag", window.get()),
              base::Result<void>(base::fail("Dragging is only available on Kestrune pages")));

    // A sign-in page that rewrote its address to the KESTRUNE path is still refused.
    window->set_address("https://farrowdeck.com/~oauth/authorize");
    window->rewrite_address(std::string(kTrustedPage));
    EXPECT_EQ(dispatcher.check_page("save_sample", window.get()),
              base::Result<void>(base::fail("Saving is only available on Kestrune pages")));

    EXPECT_EQ(dispatcher.check_page("save_sample", nullptr), base::Result<void>(base::fail("Unknown page")));
    EXPECT_FALSE(dispatcher.check_page("Save_Sample", window.get()).has_value());
    EXPECT_TRUE(work.seen().empty());
}

// The rules an upload's headers settle, as the transport runs them on a first part: the command's own.
TEST_F(DispatcherTest, AnUploadsHeadersAreCheckedByItsCommandsInputRule) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    base::Headers named;
    named.add("x-file-name", "kick.wav");
    EXPECT_TRUE(dispatcher.check_upload_headers("save_sample", named, 16).has_value());
    EXPECT_EQ(dispatcher.check_upload_headers("save_sample", base::Headers(), 16),
              base::Result<void>(base::fail("Missing file name")));
    EXPECT_EQ(dispatcher.check_upload_headers("prepare_drag", named, 16),
              base::Result<void>(base::fail("Missing sample id")));
    EXPECT_FALSE(dispatcher.check_upload_headers("Save_Sample", named, 16).has_value());
    EXPECT_TRUE(work.seen().empty());
}

// A raw body sent to a command that takes none is refused when its first part arrives, so nothing of it is
// read or held while the command runs (a folder picker can stay open for minutes); the page check still
// comes first.
TEST_F(DispatcherTest, ACommandThatTakesNoFileDataRefusesARawBodyAfterThePageCheck) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    for (const CommandSpec& spec : kCommands) {
        window->set_address(std::string(kTrustedPage));
        const base::Result<void> trusted = dispatcher.check_page(spec.name, window.get());
        window->set_address(std::string(kFrontPage));
        const base::Result<void> untrusted = dispatcher.check_page(spec.name, window.get());
        if (spec.input.kind == InputKind::raw_body) {
            EXPECT_TRUE(trusted.has_value()) << spec.name;
        } else {
            EXPECT_EQ(trusted, base::Result<void>(base::fail(std::string(kTakesNoFileData)))) << spec.name;
        }
        EXPECT_EQ(untrusted, base::Result<void>(base::fail(std::string(spec.denial)))) << spec.name;
    }
    EXPECT_TRUE(work.seen().empty());
}

// A body is placed by what the command's entry says it becomes: a saved sample, a staged drag file, or, for
// every other command and any other name, not at all (it stays in memory).
TEST_F(DispatcherTest, ABodyIsPlacedByWhatItsCommandMakesOfIt) {
    std::vector<std::pair<BodyUse, std::uint64_t>> asked;
    CommandHandlers handlers = all_handlers();
    as_library_work(handlers);
    as_task_work(handlers);
    Dispatcher dispatcher(shell, log, trusted_hosts("farrowdeck.com"), std::move(handlers), library_queue,
                          [&asked](BodyUse use, std::uint64_t total) {
                              asked.emplace_back(use, total);
                              return std::optional<base::Bytes>(base::Bytes::allocate(total));
                          });
    for (const CommandSpec& spec : kCommands) {
        const auto placed = dispatcher.place_body(spec.name, 3);
        EXPECT_EQ(placed.has_value(), spec.name == "save_sample" || spec.name == "prepare_drag") << spec.name;
    }
    EXPECT_FALSE(dispatcher.place_body("Save_Sample", 3).has_value());
    using Asked = std::pair<BodyUse, std::uint64_t>;
    EXPECT_EQ(asked, (std::vector<Asked>{{BodyUse::saved_sample, 3}, {BodyUse::staged_file, 3}}));

    // Without a placement every body stays in memory.
    EXPECT_FALSE(dispatcher_with(all_handlers()).place_body("save_sample", 3).has_value());
}

// ---- task commands ----

// Task starts that keep their completions, as an open picker or a running drag keeps its `done`.
class HeldStarts {
  public:
    TaskWork work(std::string unanswered) {
        return TaskWork{
            .start =
                [this](const CheckedCall&, TaskCompletion done) {
                    std::lock_guard lock(mutex_);
                    held_.push_back(std::move(done));
                    changed_.notify_all();
                },
            .unanswered = std::move(unanswered),
        };
    }
    // Waits until `count` starts hold their completions; false after a long guard time (a hang).
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return held_.size() >= count; });
    }
    // Calls the completion of the start that came `index`-th.
    void complete(std::size_t index, TaskFinish finish) {
        TaskCompletion done;
        {
            std::lock_guard lock(mutex_);
            done = held_.at(index);
        }
        done(std::move(finish));
    }
    // Lets every completion go, uncalled.
    void drop_all() {
        std::vector<TaskCompletion> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(held_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TaskCompletion> held_;
};

TaskFinish replying(std::string word) {
    return [word] { return CommandOutcome(json(word)); };
}

// The road to the drag: the task worker decodes the argument, then one visit of the main thread reads the
// page's address, checks it and starts the work; the finish runs off the main thread.
TEST_F(DispatcherTest, ATaskChecksThePageAndStartsInOneMainThreadVisitAndFinishesOffIt) {
    const std::thread::id main_thread = shell.on_main([] { return std::this_thread::get_id(); });
    shell.wait_idle();
    const int visits_before = shell.main_work_runs();
    struct AtStart {
        std::thread::id thread;
        int address_reads = 0;
        int visits_done = 0;
        std::string argument;
    };
    std::optional<AtStart> at_start;
    std::thread::id finish_thread;
    CommandHandlers handlers;
    handlers.emplace("start_sample_drag",
                     TaskWork{.start =
                                  [&](const CheckedCall& call, TaskCompletion done) {
                                      at_start = AtStart{std::this_thread::get_id(), window->address_reads(),
                                                         shell.main_work_runs(), call.argument};
                                      done([&] {
                                          finish_thread = std::this_thread::get_id();
                                          return CommandOutcome(json("dropped"));
                                      });
                                  },
                              .unanswered = "not used"});
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));

    // Hold the main thread so the task cannot reply before dispatch has returned.
    std::mutex gate;
    std::unique_lock hold(gate);
    ASSERT_TRUE(shell.run_on_main([&] { std::lock_guard wait_for_test(gate); }).has_value());
    base::Call call = make_call("start_sample_drag", valid_input("start_sample_drag"));
    EXPECT_TRUE(dispatcher.dispatch(call));
    EXPECT_EQ(shell.spawned_tasks(), 1);
    EXPECT_EQ(replies.count(), 0u);
    EXPECT_TRUE(call.reply.replied());  // the slot went with the task
    hold.unlock();
    shell.wait_idle();

    EXPECT_EQ(replies.replies(), std::vector<base::Reply>{base::Reply(R"("dropped")")});
    ASSERT_TRUE(at_start.has_value());
    EXPECT_EQ(at_start->thread, main_thread);
    EXPECT_EQ(at_start->address_reads, 1);  // read in the same visit, before the start
    EXPECT_EQ(at_start->visits_done - visits_before, 1) << "only the test's own job ran before the start";
    EXPECT_EQ(at_start->argument, kLowerId);
    EXPECT_NE(finish_thread, main_thread);
    EXPECT_NE(finish_thread, std::this_thread::get_id());
    EXPECT_EQ(shell.main_work_runs() - visits_before, 2);  // the test's job and the call's one visit
    EXPECT_EQ(shell.spawned_blocking(), 1);                // the finish
    EXPECT_EQ(window->address_reads(), 1);
}

TEST_F(DispatcherTest, TaskJudgesTheAddressWhenItsCheckRuns) {
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    std::mutex gate;
    std::unique_lock hold(gate);
    ASSERT_TRUE(shell.run_on_main([&] { std::lock_guard wait_for_test(gate); }).has_value());

    base::Call call = make_call("start_sample_drag", valid_input("start_sample_drag"));
    EXPECT_TRUE(dispatcher.dispatch(call));
    window->set_address(std::string(kFrontPage));  // the page navigates before the check can read it
    hold.unlock();
    shell.wait_idle();
    EXPECT_EQ(replies.replies(), std::vector<base::Reply>{base::Reply(base::fail("Not allowed"))});
    EXPECT_TRUE(work.start_threads().empty());
    EXPECT_TRUE(work.seen().empty());
}

class MainThreadUnavailableTest : public DispatcherTest, public ::testing::WithParamInterface<bool> {};

// The visit that would check the page never runs: its page check could not run, so "Unknown page".
TEST_P(MainThreadUnavailableTest, TaskRepliesUnknownPageExactlyOnce) {
    const bool refuse = GetParam();
    Dispatcher dispatcher = dispatcher_with(all_handlers());
    if (refuse) {
        shell.refuse_main_work("the event loop has ended");
    } else {
        shell.drop_main_work();
    }
    for (std::string_view name : {"start_sample_drag", "choose_download_folder"}) {
        base::Call call = make_call(name, valid_input(name));
        EXPECT_TRUE(dispatcher.dispatch(call));
    }
    shell.wait_idle();
    EXPECT_EQ(replies.replies(), (std::vector<base::Reply>{base::Reply(base::fail("Unknown page")),
                                                           base::Reply(base::fail("Unknown page"))}));
    EXPECT_TRUE(work.start_threads().empty());
    EXPECT_TRUE(work.seen().empty());
    EXPECT_EQ(window->address_reads(), 0);
    EXPECT_THAT(log.text(),
                HasSubstr("start_sample_drag refused by the page check (the main thread did not run it): "
                          "Unknown page"));
}

INSTANTIATE_TEST_SUITE_P(RefusedOrDropped, MainThreadUnavailableTest, ::testing::Bool(),
                         [](const auto& param_info) { return param_info.param ? "Refused" : "Dropped"; });

// Drags and pickers waiting for the user hold no thread: the shell is idle while all four are open, a
// main-thread command answers meanwhile, and each call replies when its own wait ends.
// A body whose parts its storage still writes (a slow disk may lag far behind the upload) joins the library
// queue only once its last part is written, so the library commands that arrive meanwhile do not wait behind
// those writes; the save's work then runs with its body complete.
class HeldWrites final : public base::Bytes::Backing {
  public:
    explicit HeldWrites(std::function<void()>& written) : written_(written) {}
    std::span<std::uint8_t> bytes() override { return {}; }
    bool when_stored(std::function<void()> then) override {
        written_ = std::move(then);
        return true;
    }

  private:
    std::function<void()>& written_;
};

TEST_F(DispatcherTest, ABodyStillBeingWrittenLetsTheLibraryCommandsAfterItGoFirst) {
    Dispatcher dispatcher = dispatcher_with({});
    std::function<void()> written;
    base::Call save = make_call(
        "save_sample",
        base::RawInput{
            base::Bytes::backed_by(std::make_unique<HeldWrites>(written), 3),
            base::Headers(std::vector<std::pair<std::string, std::string>>{{"x-file-name", "kick.wav"}})});
    EXPECT_TRUE(dispatcher.dispatch(save));
    EXPECT_EQ(library_queue.queued(), 0u);
    base::Call settings = make_call("get_settings", json_input("{}"));
    EXPECT_TRUE(dispatcher.dispatch(settings));
    EXPECT_EQ(library_queue.queued(), 1u);

    ASSERT_TRUE(written);
    written();  // the last part is in its file
    EXPECT_EQ(library_queue.queued(), 2u);
    library_queue.run_all();
    const auto seen = work.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, "get_settings");
    EXPECT_EQ(seen[1].command, "save_sample");
    EXPECT_EQ(replies.count(), 2u);
}

TEST_F(DispatcherTest, TwoDragsAndTwoPickersAreUnderWayAtOnceAndHoldNoThread) {
    HeldStarts held;
    CommandHandlers handlers;
    handlers.emplace("start_sample_drag", held.work("not used"));
    handlers.emplace("choose_download_folder", held.work("not used"));
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    for (std::string_view name :
         {"start_sample_drag", "choose_download_folder", "start_sample_drag", "choose_download_folder"}) {
        base::Call call = make_call(name, valid_input(name));
        EXPECT_TRUE(dispatcher.dispatch(call));
    }
    ASSERT_TRUE(held.wait_for(4));
    shell.wait_idle();  // returns only when no task, blocking work or main-thread work is left
    EXPECT_EQ(replies.count(), 0u);
    EXPECT_EQ(shell.spawned_blocking(), 0);

    base::Call code = make_call("take_auth_code", json_input("{}"));
    EXPECT_TRUE(dispatcher.dispatch(code));
    EXPECT_EQ(replies.replies(), std::vector<base::Reply>{base::Reply(R"("done")")});

    std::size_t answered = 1;
    for (std::size_t i : {3u, 1u, 2u, 0u}) {
        shell.on_main([&] { held.complete(i, replying("answer " + std::to_string(i))); });
        ASSERT_TRUE(replies.wait_for(++answered));
    }
    shell.wait_idle();
    EXPECT_EQ(replies.replies(),
              (std::vector<base::Reply>{base::Reply(R"("done")"), base::Reply(R"("answer 3")"),
                                        base::Reply(R"("answer 1")"), base::Reply(R"("answer 2")"),
                                        base::Reply(R"("answer 0")")}));
}

// Whatever becomes of the completion, the call gets exactly one reply: the first finish handed on, the
// command's own text when the completion goes away uncalled, the start's failure when it throws first.
TEST_F(DispatcherTest, ACompletionThatGoesAwayUncalledRepliesTheCommandsText) {
    HeldStarts held;
    CommandHandlers handlers;
    handlers.emplace("start_sample_drag", held.work("The drag didn't finish"));
    handlers.emplace("choose_download_folder", held.work("The folder picker closed without an answer"));
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    for (std::string_view name : {"start_sample_drag", "choose_download_folder"}) {
        base::Call call = make_call(name, valid_input(name));
        EXPECT_TRUE(dispatcher.dispatch(call));
    }
    ASSERT_TRUE(held.wait_for(2));
    shell.on_main([&] { held.drop_all(); });  // the drag source and the picker let their `done` go
    shell.wait_idle();
    EXPECT_THAT(replies.replies(),
                ::testing::UnorderedElementsAre(
                    base::Reply(base::fail("The drag didn't finish")),
                    base::Reply(base::fail("The folder picker closed without an answer"))));
    EXPECT_THAT(log.text(), HasSubstr("start_sample_drag failed: The drag didn't finish"));
}

TEST_F(DispatcherTest, OnlyTheFirstFinishHandedOnRuns) {
    int later_finishes = 0;
    CommandHandlers handlers;
    handlers.emplace("start_sample_drag", TaskWork{.start =
                                                       [&](const CheckedCall&, TaskCompletion done) {
                                                           done(replying("dropped"));
                                                           done([&] {
                                                               ++later_finishes;
                                                               return CommandOutcome(json("cancelled"));
                                                           });
                                                       },
                                                   .unanswered = "not used"});
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    EXPECT_EQ(call_once(dispatcher, "start_sample_drag", valid_input("start_sample_drag")),
              base::Reply(R"("dropped")"));
    EXPECT_EQ(later_finishes, 0);
    EXPECT_EQ(shell.spawned_blocking(), 1);
}

struct ThrowingStart {
    std::string name;
    bool hands_on_first;  // the start hands a finish on before it throws
    base::Reply reply;
};

void PrintTo(const ThrowingStart& row, std::ostream* out) {
    *out << row.name;
}

class ThrowingStartTest : public DispatcherTest, public ::testing::WithParamInterface<ThrowingStart> {};

TEST_P(ThrowingStartTest, RepliesOnce) {
    const auto& row = GetParam();
    CommandHandlers handlers;
    handlers.emplace("choose_download_folder",
                     TaskWork{.start =
                                  [&](const CheckedCall&, TaskCompletion done) {
                                      if (row.hands_on_first) {
                                          done(replying("picked"));
                                      }
                                      // Kept by a picker that then fails: calling it later changes nothing.
                                      (void)shell.run_on_main([done] { done(replying("later")); });
                                      throw std::runtime_error("no dialogs here");
                                  },
                              .unanswered = "not used"});
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    EXPECT_EQ(call_once(dispatcher, "choose_download_folder", json_input("{}")), row.reply);
}

INSTANTIATE_TEST_SUITE_P(Table, ThrowingStartTest,
                         ::testing::Values(
                             ThrowingStart{
                                 "BeforeHandingOn", false,
                                 base::Reply(base::fail("choose_download_folder failed: no dialogs here"))},
                             ThrowingStart{"AfterHandingOn", true, base::Reply(R"("picked")")}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_F(DispatcherTest, TaskOutlivesTheDispatcher) {
    std::mutex gate;
    std::unique_lock hold(gate);
    ASSERT_TRUE(shell.run_on_main([&] { std::lock_guard wait_for_test(gate); }).has_value());
    {
        Dispatcher dispatcher = dispatcher_with(all_handlers());
        base::Call call = make_call("choose_download_folder", json_input("{}"));
        EXPECT_TRUE(dispatcher.dispatch(call));
    }
    hold.unlock();
    shell.wait_idle();
    EXPECT_EQ(replies.replies(), std::vector<base::Reply>{base::Reply(R"("done")")});
}

// Work of the right kind for every command, none of it expected to run.
CommandHandlers unused_handlers() {
    CommandHandlers handlers;
    for (const auto& command : kCommands) {
        switch (command.runs) {
            case Runs::library:
                handlers.emplace(std::string(command.name),
                                 LibraryWork([](const CheckedCall&) -> base::Result<FileWork> {
                                     return base::fail("not used");
                                 }));
                break;
            case Runs::task:
                handlers.emplace(
                    std::string(command.name),
                    TaskWork{.start = [](const CheckedCall&, TaskCompletion) {}, .unanswered = "not used"});
                break;
            case Runs::main_thread:
                handlers.emplace(std::string(command.name),
                                 CommandWork([](const CheckedCall&) -> CommandOutcome { return nullptr; }));
                break;
        }
    }
    return handlers;
}

// A shell whose runtime runs tasks only when the test says, and stops as the real one does: tasks still
// queued are destroyed unrun, blocking work already handed over still runs.
class HandRunTasksShell : public fakes::FakeShell {
  public:
    void spawn(std::function<void()> task) override { tasks.post(std::move(task)); }
    fakes::FakeWorkQueue tasks;
};

// As the application ends, the drag source ends a running drag (its completion called) and the runtime
// stops right after: the finish, with the drag's tidy-up, still runs and replies.
TEST(DispatcherRuntimeStop, AFinishHandedOnJustBeforeTheRuntimeStopsStillRuns) {
    fakes::ReplyLog replies;
    fakes::FakeLog log;
    HeldStarts held;
    HandRunTasksShell shell;
    auto window = std::make_shared<fakes::FakeWindow>("main", std::string(kTrustedPage));
    fakes::FakeWorkQueue library_queue;
    CommandHandlers handlers = unused_handlers();
    handlers.at("start_sample_drag") = held.work("The drag didn't finish");
    Dispatcher dispatcher(shell, log, trusted_hosts("farrowdeck.com"), std::move(handlers), library_queue);
    base::Call call{"start_sample_drag", valid_input("start_sample_drag"), base::CallingPage{window},
                    replies.slot()};
    ASSERT_TRUE(shell.on_main([&] { return dispatcher.dispatch(call); }));
    ASSERT_TRUE(shell.tasks.run_next());  // the task worker's part, here on the test's thread
    ASSERT_TRUE(held.wait_for(1));

    std::atomic<bool> tidied = false;
    shell.on_main([&] {
        held.complete(0, [&] {
            tidied = true;
            return CommandOutcome(json("cancelled"));
        });
        held.drop_all();  // the drag source lets its `done` go once it has answered
        shell.tasks.stop();
    });
    ASSERT_TRUE(replies.wait_for(1));
    shell.wait_idle();
    EXPECT_TRUE(tidied);
    EXPECT_EQ(replies.replies(), std::vector<base::Reply>{base::Reply(R"("cancelled")")});
}

// A blocking pool that no longer takes work drops the finish: the call still gets its one reply.
class StoppedBlockingShell : public fakes::FakeShell {
  public:
    void spawn_blocking(std::function<void()> work) override { work = nullptr; }
};

TEST(DispatcherRuntimeStop, AFinishTheBlockingPoolDropsRepliesTheCommandsText) {
    fakes::ReplyLog replies;
    fakes::FakeLog log;
    StoppedBlockingShell shell;
    auto window = std::make_shared<fakes::FakeWindow>("main", std::string(kTrustedPage));
    fakes::FakeWorkQueue library_queue;
    CommandHandlers handlers = unused_handlers();
    bool finished = false;
    handlers.at("start_sample_drag") = TaskWork{.start =
                                                    [&](const CheckedCall&, TaskCompletion done) {
                                                        done([&] {
                                                            finished = true;
                                                            return CommandOutcome(json("dropped"));
                                                        });
                                                    },
                                                .unanswered = "The drag didn't finish"};
    Dispatcher dispatcher(shell, log, trusted_hosts("farrowdeck.com"), std::move(handlers), library_queue);
    base::Call call{"start_sample_drag", valid_input("start_sample_drag"), base::CallingPage{window},
                    replies.slot()};
    ASSERT_TRUE(shell.on_main([&] { return dispatcher.dispatch(call); }));
    ASSERT_TRUE(replies.wait_for(1));
    shell.wait_idle();
    EXPECT_FALSE(finished);
    EXPECT_EQ(replies.replies(), std::vector<base::Reply>{base::Reply(base::fail("The drag didn't finish"))});
}

class NoThreadsShell : public fakes::FakeShell {
  public:
    void spawn(std::function<void()>) override { throw std::runtime_error("no threads left"); }
};

TEST(DispatcherSpawnFailure, TaskThatCannotStartIsAnsweredOnce) {
    fakes::ReplyLog replies;
    NoThreadsShell shell;
    fakes::FakeLog log;
    auto window = std::make_shared<fakes::FakeWindow>("main", std::string(kTrustedPage));
    fakes::FakeWorkQueue library_queue;
    Dispatcher dispatcher(shell, log, trusted_hosts("farrowdeck.com"), unused_handlers(), library_queue);
    base::Call call{"choose_download_folder", base::JsonInput{"{}"}, base::CallingPage{window},
                    replies.slot()};
    EXPECT_TRUE(dispatcher.dispatch(call));
    const auto all = replies.replies();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_FALSE(all[0].has_value());
    EXPECT_THAT(all[0].error().message, HasSubstr("no threads left"));
    EXPECT_THAT(log.text(), HasSubstr("choose_download_folder could not be started: no threads left"));
}

// ---- the debug log ----

struct LoggedCall {
    std::string name;
    std::string command;
    std::function<base::CallInput()> input;
    std::string address;
    std::string logged;  // one line of the log, whole
};

std::ostream& operator<<(std::ostream& out, const LoggedCall& row) {
    return out << row.name;
}

class DispatcherLogTest : public DispatcherTest, public ::testing::WithParamInterface<LoggedCall> {};

TEST_P(DispatcherLogTest, RefusalNamesTheStepAndTheMessageButNotWhatThePageSent) {
    const LoggedCall& row = GetParam();
    CommandHandlers handlers = all_handlers();
    handlers["choose_download_folder"] = [](const CheckedCall&) -> CommandOutcome {
        return base::fail("DOWNLOAD_FOLDER_UNAVAILABLE");
    };
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    window->set_address(row.address);
    (void)call_once(dispatcher, row.command, row.input());
    EXPECT_EQ(log.messages(), std::vector<std::string>{row.logged});
    for (const char* sent : {"secret", "SECRET", "kick.wav", "keep_both"}) {
        EXPECT_THAT(log.text(), ::testing::Not(HasSubstr(sent)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DispatcherLogTest,
    ::testing::Values(
        LoggedCall{
            "UntrustedPage", "save_sample",
            [] {
                return raw_input(3, {{"x-file-name", "kick.wav"}});
            },
            "https://user:secret@farrowdeck.com/other?code=SECRET#SECRET",
            "save_sample refused by the page check (page https://farrowdeck.com/other): Saving is only "
            "available on Kestrune pages"},
        LoggedCall{"UnreadablePage", "get_settings", [] { return json_input("{}"); }, "not a url secret",
                   "get_settings refused by the page check (page (unreadable address)): Unknown page"},
        LoggedCall{"EmptyBody", "save_sample",
                   [] {
                       return raw_input(0, {{"x-file-name", "kick.wav"}});
                   },
                   std::string(kTrustedPage) + "?code=SECRET",
                   "save_sample refused by the raw input rules: File is empty or too large"},
        LoggedCall{"BadSampleId", "prepare_drag",
                   [] {
                       return raw_input(3, {{"x-sample-id", "secret"}, {"x-file-name", "kick.wav"}});
                   },
                   std::string(kTrustedPage),
                   "prepare_drag refused by the sample id rule: Missing sample id"},
        LoggedCall{"MistypedArgument", "set_duplicate_mode", [] { return json_input(R"({"mode":7})"); },
                   std::string(kTrustedPage),
                   "set_duplicate_mode refused by the argument rules: Invalid args for command "
                   "set_duplicate_mode: key mode must be a string"},
        LoggedCall{"CommandFailure", "choose_download_folder", [] { return json_input("{}"); },
                   std::string(kTrustedPage), "choose_download_folder failed: DOWNLOAD_FOLDER_UNAVAILABLE"}),
    [](const auto& row) { return row.param.name; });

TEST_F(DispatcherTest, AnsweredCallsLeaveTheLogEmpty) {
    CommandHandlers handlers;
    handlers.emplace("take_auth_code",
                     [](const CheckedCall&) -> CommandOutcome { return json("SECRET-CODE"); });
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    EXPECT_EQ(call_once(dispatcher, "take_auth_code", json_input("{}")), base::Reply(R"("SECRET-CODE")"));
    EXPECT_TRUE(log.messages().empty()) << log.text();
}

// ---- library commands: the main-thread step now, the file work later on the serial worker ----

class LibraryDispatchTest : public DispatcherTest {
  protected:
    // Each step logs "<command> now <file name>" when it runs on the main thread and "<command> file <file
    // name>" when its file work runs; a file name starting with "refuse" is refused by the main-thread step.
    std::vector<std::string> steps;

    LibraryWork logged(std::string command) {
        return [this, command](const CheckedCall& call) -> base::Result<FileWork> {
            const std::string name(call.raw->headers.get("x-file-name").value_or(""));
            steps.push_back(command + " now " + name);
            if (name.starts_with("refuse")) {
                return base::fail("refused " + name);
            }
            return [this, command, name, body = call.raw] {
                steps.push_back(command + " file " + name);
                return CommandOutcome(json(name + ":" + std::to_string(body->body.size())));
            };
        };
    }

    Dispatcher library_dispatcher() {
        CommandHandlers handlers;
        handlers.emplace("save_sample", logged("save_sample"));
        handlers.emplace("prepare_drag", logged("prepare_drag"));
        return dispatcher_with(std::move(handlers));
    }

    base::Call save(std::string name, std::size_t size = 3) {
        return make_call("save_sample", raw_input(size, {{"x-file-name", std::move(name)}}));
    }
};

TEST_F(LibraryDispatchTest, FileWorkRunsInArrivalOrderAndEachCallRepliesOnceWhenItsFileIsDone) {
    Dispatcher dispatcher = library_dispatcher();
    for (std::string name : {"a.wav", "b.wav"}) {
        base::Call call = save(name, name.size());
        EXPECT_TRUE(dispatcher.dispatch(call));
        EXPECT_TRUE(call.reply.replied());  // the slot went with the file work
    }
    base::Call drag =
        make_call("prepare_drag", raw_input(7, {{"x-sample-id", kUpperId}, {"x-file-name", "c.wav"}}));
    EXPECT_TRUE(dispatcher.dispatch(drag));
    // Every main-thread step has run, in order, and nothing has been written or answered yet.
    EXPECT_EQ(steps, (std::vector<std::string>{"save_sample now a.wav", "save_sample now b.wav",
                                               "prepare_drag now c.wav"}));
    EXPECT_EQ(replies.count(), 0u);
    EXPECT_EQ(library_queue.queued(), 3u);

    ASSERT_TRUE(library_queue.run_next());
    EXPECT_EQ(replies.replies(), std::vector<base::Reply>{base::Reply(R"("a.wav:5")")});
    library_queue.run_all();
    EXPECT_EQ(replies.replies(),
              (std::vector<base::Reply>{base::Reply(R"("a.wav:5")"), base::Reply(R"("b.wav:5")"),
                                        base::Reply(R"("c.wav:7")")}));
    EXPECT_EQ(std::vector<std::string>(steps.begin() + 3, steps.end()),
              (std::vector<std::string>{"save_sample file a.wav", "save_sample file b.wav",
                                        "prepare_drag file c.wav"}));
    EXPECT_EQ(shell.spawned_tasks(), 0);
}

TEST_F(LibraryDispatchTest, RefusalsBeforeTheFileWorkAnswerAtOnceAndQueueNothing) {
    Dispatcher dispatcher = library_dispatcher();
    base::Call refused = save("refuse.wav");
    EXPECT_TRUE(dispatcher.dispatch(refused));
    window->set_address(std::string(kFrontPage));
    base::Call untrusted = save("x.wav");
    EXPECT_TRUE(dispatcher.dispatch(untrusted));
    window->set_address(std::string(kTrustedPage));
    base::Call empty = save("e.wav", 0);
    EXPECT_TRUE(dispatcher.dispatch(empty));

    EXPECT_EQ(replies.replies(),
              (std::vector<base::Reply>{base::Reply(base::fail("refused refuse.wav")),
                                        base::Reply(base::fail("Saving is only available on Kestrune pages")),
                                        base::Reply(base::fail("File is empty or too large"))}));
    EXPECT_EQ(library_queue.queued(), 0u);
    EXPECT_EQ(steps, std::vector<std::string>{"save_sample now refuse.wav"});
}

TEST_F(LibraryDispatchTest, ClosingAnswersQueuedAndLaterCallsOnce) {
    Dispatcher dispatcher = library_dispatcher();
    base::Call queued = save("a.wav");
    EXPECT_TRUE(dispatcher.dispatch(queued));
    library_queue.stop();  // the worker drops what it had not started
    base::Call late = save("b.wav");
    EXPECT_TRUE(dispatcher.dispatch(late));
    library_queue.run_all();

    const auto all = replies.replies();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], base::Reply(base::fail(base::ReplySlot::kUnansweredMessage)));
    ASSERT_FALSE(all[1].has_value());
    EXPECT_THAT(all[1].error().message, HasSubstr("save_sample could not be started"));
    EXPECT_EQ(steps, (std::vector<std::string>{"save_sample now a.wav", "save_sample now b.wav"}));
}

TEST_F(LibraryDispatchTest, ThrowingStepsStillReplyOnce) {
    CommandHandlers handlers;
    handlers.emplace("save_sample", LibraryWork([](const CheckedCall&) -> base::Result<FileWork> {
                         throw std::runtime_error("no settings");
                     }));
    handlers.emplace("prepare_drag", LibraryWork([](const CheckedCall&) -> base::Result<FileWork> {
                         return []() -> CommandOutcome { throw std::runtime_error("disk on fire"); };
                     }));
    Dispatcher dispatcher = dispatcher_with(std::move(handlers));
    base::Call saved = save("a.wav");
    EXPECT_TRUE(dispatcher.dispatch(saved));
    base::Call drag = make_call("prepare_drag", valid_input("prepare_drag"));
    EXPECT_TRUE(dispatcher.dispatch(drag));
    library_queue.run_all();
    const auto all = replies.replies();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], base::Reply(base::fail("save_sample failed: no settings")));
    EXPECT_EQ(all[1], base::Reply(base::fail("prepare_drag failed: disk on fire")));
}

}  // namespace
}  // namespace kestrune::bridge
