#include "runtime/task_runtime.hpp"

#include <exception>
#include <iostream>

namespace kestrune::runtime {

TaskRuntime::TaskRuntime(std::size_t workers) {
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { work_loop(); });
    }
}

TaskRuntime::~TaskRuntime() {
    stop();
}

void TaskRuntime::run_guarded(std::function<void()>& work) {
    // A task that throws must not end the process: the call it served has already been answered by its
    // reply slot going away.
    try {
        work();
    } catch (const std::exception& error) {
        std::cerr << "kestrune: a background task failed: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "kestrune: a background task failed\n";
    }
}

void TaskRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            queue_.push_back(std::move(task));
            wake_.notify_one();
            return;
        }
    }
    task = nullptr;  // destroyed unrun, outside the lock
}

void TaskRuntime::work_loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;  // stopped
            }
            task = std::move(queue_.front());
            queue_.pop_front();
            ++running_tasks_;
        }
        run_guarded(task);
        task = nullptr;  // whatever the task holds goes before the next one starts
        {
            std::lock_guard lock(mutex_);
            --running_tasks_;
        }
        work_ended_.notify_all();
    }
}

void TaskRuntime::spawn_blocking(std::function<void()> work) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            ended.swap(finished_blocking_);
            const std::uint64_t id = next_blocking_id_++;
            // The new thread needs the lock to report its end, so it cannot do so before it is listed.
            blocking_.emplace(id, std::thread([this, id, work = std::move(work)]() mutable {
                                  run_guarded(work);
                                  work = nullptr;
                                  finish_blocking(id);
                              }));
        }
    }
    work = nullptr;  // when refused: destroyed unrun, outside the lock
    for (auto& thread : ended) {
        thread.join();
    }
}

void TaskRuntime::finish_blocking(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto node = blocking_.extract(id);
    if (!node.empty()) {
        finished_blocking_.push_back(std::move(node.mapped()));
    }
    work_ended_.notify_all();
}

void TaskRuntime::stop() {
    std::deque<std::function<void()>> unrun;
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        unrun.swap(queue_);
        workers.swap(workers_);
    }
    wake_.notify_all();
    unrun.clear();
    for (auto& worker : workers) {
        worker.join();
    }

    std::vector<std::thread> ended;
    {
        std::unique_lock lock(mutex_);
        work_ended_.wait(lock, [this] { return blocking_.empty(); });
        ended.swap(finished_blocking_);
    }
    for (auto& thread : ended) {
        thread.join();
    }
}

bool TaskRuntime::stop_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::deque<std::function<void()>> unrun;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        unrun.swap(queue_);
    }
    wake_.notify_all();
    unrun.clear();
    {
        std::unique_lock lock(mutex_);
        const bool ended = work_ended_.wait_until(
            lock, deadline, [this] { return running_tasks_ == 0 && blocking_.empty(); });
        if (!ended) {
            return false;
        }
    }
    stop();  // nothing runs any more: the threads are joined at once
    return true;
}

}  // namespace kestrune::runtime
