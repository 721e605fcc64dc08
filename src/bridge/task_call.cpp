#include "bridge/task_call.hpp"

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "bridge/command_frame.hpp"

namespace kestrune::bridge {

namespace {

// One task call once its argument is decoded. The main thread's visit, every copy of the completion that the
// start hands out and the finish once handed on each hold it; whichever goes last before a reply was sent
// answers the call, so none is ever left waiting.
class TaskCall : public std::enable_shared_from_this<TaskCall> {
  public:
    TaskCall(const CommandSpec& spec, std::shared_ptr<base::Call> call, std::string argument,
             TrustedHosts hosts, TaskWork work, platform::Shell& shell, platform::Log& log)
        : spec_(spec),
          call_(std::move(call)),
          argument_(std::move(argument)),
          hosts_(std::move(hosts)),
          work_(std::move(work)),
          shell_(shell),
          log_(log) {}
    TaskCall(const TaskCall&) = delete;
    TaskCall& operator=(const TaskCall&) = delete;

    ~TaskCall() {
        switch (stage_.load()) {
            case Stage::queued:
                call_->reply.send(logged_refusal(log_, spec_,
                                                 "the page check (the main thread did not run it)",
                                                 base::CommandError(std::string(kUnknownPage))));
                break;
            case Stage::started:
            case Stage::handed_on:
                call_->reply.send(logged_reply(spec_, base::fail(work_.unanswered), log_));
                break;
            case Stage::settled:
                break;
        }
    }

    // Task worker. Only the visit holds the call from here on: a visit the main thread refuses or drops unrun
    // goes, and with it the call, still queued.
    static void visit_main_thread(std::shared_ptr<TaskCall> task) {
        platform::Shell& shell = task->shell_;
        (void)shell.run_on_main([task = std::move(task)] { task->run_visit(); });
    }

  private:
    // queued: the visit has not run; started: the start has run or runs, its completion not called yet;
    // handed_on: the completion took a finish; settled: the reply has been sent.
    enum class Stage { queued, started, handed_on, settled };

    // Main thread: the page check and the rest of the frame, then the command's start, in one visit.
    void run_visit() {
        bool started = false;
        base::Reply reply = guarded(spec_, log_, [&]() -> base::Reply {
            auto checked = check_call(spec_, *call_, std::move(argument_), hosts_, log_);
            if (!checked) {
                return std::unexpected(std::move(checked.error()));
            }
            stage_ = Stage::started;  // before the start, which may call its completion at once
            work_.start(*checked,
                        [task = shared_from_this()](TaskFinish finish) { task->hand_on(std::move(finish)); });
            started = true;
            return {};
        });
        if (started) {
            return;
        }
        // Refused by the frame, or the start threw: unless the start had already handed a finish on (that
        // finish replies then), this is the reply, and nothing the start handed out answers any more.
        Stage expected = stage_.load();
        while (expected != Stage::handed_on) {
            if (stage_.compare_exchange_weak(expected, Stage::settled)) {
                call_->reply.send(std::move(reply));
                return;
            }
        }
    }

    // The completion, on the main thread: the first finish goes off the main thread; later ones are ignored.
    // It runs on the blocking pool rather than a task worker because the runtime, when it stops, waits for
    // blocking work that has started but destroys queued tasks unrun, and the end of the application ends a
    // running drag or picker (its completion called) just before stopping the runtime: the drag's tidy-up
    // must still run then.
    void hand_on(TaskFinish finish) {
        Stage expected = Stage::started;
        if (!stage_.compare_exchange_strong(expected, Stage::handed_on)) {
            return;
        }
        try {
            shell_.spawn_blocking(
                [task = shared_from_this(), finish = std::move(finish)] { task->run_finish(finish); });
        } catch (const std::exception& error) {
            // The call is answered with `unanswered` once the last holder goes.
            log_.debug(std::string(spec_.name) + " could not be finished: " + error.what());
        }
    }

    void run_finish(const TaskFinish& finish) {
        base::Reply reply = guarded(spec_, log_, [&] { return logged_reply(spec_, finish(), log_); });
        stage_ = Stage::settled;
        call_->reply.send(std::move(reply));
    }

    const CommandSpec& spec_;
    std::shared_ptr<base::Call> call_;
    std::string argument_;
    TrustedHosts hosts_;
    TaskWork work_;
    platform::Shell& shell_;
    platform::Log& log_;
    std::atomic<Stage> stage_ = Stage::queued;
};

}  // namespace

void run_task_call(const CommandSpec& spec, std::shared_ptr<base::Call> call, TrustedHosts hosts,
                   TaskWork work, platform::Shell& shell, platform::Log& log) {
    std::optional<std::string> argument;
    base::Reply refused = guarded(spec, log, [&]() -> base::Reply {
        auto decoded = decode_call_argument(spec, *call, log);
        if (!decoded) {
            return std::unexpected(std::move(decoded.error()));
        }
        argument = std::move(*decoded);
        if (work.prepare) {
            work.start = work.prepare(*argument);
        }
        return {};
    });
    if (!argument || !work.start) {
        call->reply.send(std::move(refused));
        return;
    }
    TaskCall::visit_main_thread(std::make_shared<TaskCall>(spec, std::move(call), std::move(*argument),
                                                           std::move(hosts), std::move(work), shell, log));
}

}  // namespace kestrune::bridge
