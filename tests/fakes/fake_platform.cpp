#include "fakes/fake_platform.hpp"

#include "base/file_system_rule.hpp"

#include <algorithm>
#include <future>

#include <gtest/gtest.h>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace kestrune::fakes {

// ---- FakeWindow ----

FakeWindow::FakeWindow(std::string label, std::optional<std::string> address)
    : label_(std::move(label)), address_(address), committed_address_(std::move(address)) {}

// One-way switch; a window that was never added to a shell may be used from any thread.
void FakeWindow::expect_main_thread_use() {
    main_thread_only_ = true;
}

void FakeWindow::check_thread(std::string_view member) const {
    if (main_thread_only_) {
        expect_main_thread(member);
    }
}

std::optional<std::string> FakeWindow::current_address() const {
    check_thread("Window::current_address");
    std::lock_guard lock(mutex_);
    ++address_reads_;
    return address_;
}

std::optional<std::string> FakeWindow::committed_address() const {
    check_thread("Window::committed_address");
    std::lock_guard lock(mutex_);
    return committed_address_;
}

// The call is logged before the failure list is consulted, so failed operations show up in calls()
// too. The two arguments differ for scripts: "evaluate_script:f()" is logged, while plain
// "evaluate_script" is matched against the failing names and gives "evaluate_script failed".
std::expected<void, std::string> FakeWindow::record(std::string call, const std::string& name) {
    check_thread("Window::" + name);
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (std::find(failing_.begin(), failing_.end(), name) != failing_.end()) {
        return std::unexpected(name + " failed");
    }
    return {};
}

std::expected<void, std::string> FakeWindow::unminimize() {
    return record("unminimize", "unminimize");
}
std::expected<void, std::string> FakeWindow::show() {
    return record("show", "show");
}
std::expected<void, std::string> FakeWindow::focus() {
    return record("focus", "focus");
}
std::expected<void, std::string> FakeWindow::evaluate_script(std::string_view script) {
    return record("evaluate_script:" + std::string(script), "evaluate_script");
}

std::expected<platform::Point, std::string> FakeWindow::outer_position() const {
    check_thread("Window::outer_position");
    std::lock_guard lock(mutex_);
    if (!position_) {
        return std::unexpected(std::string("no window position"));
    }
    return *position_;
}

std::expected<platform::Size, std::string> FakeWindow::outer_size() const {
    check_thread("Window::outer_size");
    std::lock_guard lock(mutex_);
    if (!size_) {
        return std::unexpected(std::string("no window size"));
    }
    return *size_;
}

// Moves both addresses and bumps the document number, for example from 0 to 1. The scripting
// setters skip the thread check, so a test can call them from its own thread.
void FakeWindow::set_address(std::optional<std::string> address) {
    std::lock_guard lock(mutex_);
    address_ = address;
    committed_address_ = std::move(address);
    ++document_;
}

std::uint64_t FakeWindow::document() const {
    check_thread("Window::document");
    std::lock_guard lock(mutex_);
    return document_;
}

void FakeWindow::rewrite_address(std::optional<std::string> address) {
    std::lock_guard lock(mutex_);
    address_ = std::move(address);
}

void FakeWindow::set_committed_address(std::optional<std::string> address) {
    std::lock_guard lock(mutex_);
    committed_address_ = std::move(address);
}

void FakeWindow::set_outer_rect(std::optional<platform::Point> position, std::optional<platform::Size> size) {
    std::lock_guard lock(mutex_);
    position_ = position;
    size_ = size;
}

// Replaces the earlier list rather than adding to it; an empty list makes the operations succeed
// again.
void FakeWindow::fail_operations(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    failing_ = std::move(names);
}

std::vector<std::string> FakeWindow::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int FakeWindow::address_reads() const {
    std::lock_guard lock(mutex_);
    return address_reads_;
}

// ---- the fake main thread ----

namespace {
// Set by main_loop in its own thread, so the check needs no shell at hand. With several shells
// alive, the main thread of any of them passes.
thread_local bool on_fake_main_thread = false;
}  // namespace

// ADD_FAILURE is non-fatal: the test is marked failed, but the calling member carries on with its
// work.
void expect_main_thread(std::string_view member) {
    if (!on_fake_main_thread) {
        ADD_FAILURE() << member << " is main-thread only but was called from another thread";
    }
}

// ---- FakeShell ----

FakeShell::FakeShell() : main_thread_([this] { main_loop(); }) {}

// Lets outstanding work finish before stopping, so a task that never ends blocks the destructor.
// The main thread is joined before the runtime is stopped.
FakeShell::~FakeShell() {
    wait_idle();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    main_thread_.join();
    runtime_.stop();
}

void FakeShell::add_window(std::shared_ptr<platform::Window> window) {
    // Only a FakeWindow can check its callers; other window types are stored unchecked.
    if (auto* fake = dynamic_cast<FakeWindow*>(window.get())) {
        fake->expect_main_thread_use();
    }
    std::lock_guard lock(mutex_);
    windows_.push_back(std::move(window));
}

void FakeShell::remove_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const auto& window) { return window->label() == label; });
}

std::shared_ptr<platform::Window> FakeShell::find_window(std::string_view label) {
    expect_main_thread("Shell::find_window");
    std::lock_guard lock(mutex_);
    for (const auto& window : windows_) {
        if (window->label() == label) {
            return window;
        }
    }
    return nullptr;
}

std::expected<void, std::string> FakeShell::run_on_main(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    // Refusal is tested before dropping, so with both scripted the caller gets the error.
    if (refusal_) {
        return std::unexpected(*refusal_);
    }
    if (dropping_) {
        // Destroying the work can run destructors of its captures that lock this same
        // non-recursive mutex.
        lock.unlock();
        work = nullptr;  // destroyed unrun, outside the lock
        return {};
    }
    queue_.push_back(std::move(work));
    wake_.notify_all();
    return {};
}

// Queues directly, bypassing refuse_main_work and drop_main_work, so a test can still drive the
// main thread while those are scripted. Capturing by reference works because the caller stays
// blocked until the work has run.
void FakeShell::run_on_main_and_join(const std::function<void()>& work) {
    // Waiting here from the main thread would block the very thread that has to run the queue.
    if (on_main_thread()) {
        work();
        return;
    }
    std::promise<void> ran;
    auto done = ran.get_future();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back([&] {
            work();
            ran.set_value();
        });
    }
    wake_.notify_all();
    done.get();
}

void FakeShell::main_loop() {
    on_fake_main_thread = true;
    // Like a backend's main thread, this one never touches the file system: a folder that hangs would
    // freeze the window.
    base::forbid_file_system_on_this_thread([](std::string_view operation) {
        ADD_FAILURE() << "the main thread touched the file system (" << operation << ")";
    });
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;
        }
        auto work = std::move(queue_.front());
        queue_.pop_front();
        running_main_work_ = true;
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
        running_main_work_ = false;
        ++main_work_runs_;
        idle_.notify_all();
    }
}

std::function<void()> FakeShell::counted(std::function<void()> work, int& counter) {
    // Ends with the last copy of the work: after it ran, or when the runtime dropped it unrun.
    struct EndMark {
        explicit EndMark(FakeShell* owner) : shell(owner) {}
        // A copied mark would lower active_work_ twice for a single piece of work.
        EndMark(const EndMark&) = delete;
        EndMark& operator=(const EndMark&) = delete;
        FakeShell* shell;
        ~EndMark() {
            std::lock_guard lock(shell->mutex_);
            --shell->active_work_;
            shell->idle_.notify_all();
        }
    };
    {
        // Counted before the runtime sees the work, so a wait_idle right after spawn cannot miss
        // it. Two spawns raise active_work_ to 2, and each ending mark takes one off. The counter
        // reference is one of the shell's own fields and is changed only under this lock.
        std::lock_guard lock(mutex_);
        ++counter;
        ++active_work_;
    }
    // Shared because std::function may copy the closure; the count drops when the last copy goes.
    auto mark = std::make_shared<EndMark>(this);
    return [mark = std::move(mark), work = std::move(work)]() mutable {
        work();
        // Releases the work's captures while the mark is still held, so they are gone before the
        // count can drop.
        work = nullptr;
    };
}

void FakeShell::spawn(std::function<void()> task) {
    runtime_.spawn(counted(std::move(task), spawned_tasks_));
}
void FakeShell::spawn_blocking(std::function<void()> work) {
    runtime_.spawn_blocking(counted(std::move(work), spawned_blocking_));
}

// Affects later run_on_main calls; work already queued still runs.
void FakeShell::refuse_main_work(std::string failure_text) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(failure_text);
}

void FakeShell::drop_main_work() {
    std::lock_guard lock(mutex_);
    dropping_ = true;
}

// Needs no active spawned work, an empty queue and no running main work at the same moment. Never
// call it from main-thread or spawned work: that work counts as busy itself, so the wait would not
// end.
void FakeShell::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return active_work_ == 0 && queue_.empty() && !running_main_work_; });
}

int FakeShell::spawned_tasks() const {
    std::lock_guard lock(mutex_);
    return spawned_tasks_;
}
int FakeShell::spawned_blocking() const {
    std::lock_guard lock(mutex_);
    return spawned_blocking_;
}
// Counts work taken from the queue, including on_main calls from other threads, but not on_main
// calls made on the main thread, which run inline.
int FakeShell::main_work_runs() const {
    std::lock_guard lock(mutex_);
    return main_work_runs_;
}

// ---- FakeOpener ----

std::expected<void, std::string> FakeOpener::open_link(std::string_view url) {
    std::lock_guard lock(mutex_);
    // Recorded before the scripted failure is applied, so links() also lists attempts that failed.
    links_.emplace_back(url);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    return {};
}

std::expected<void, std::string> FakeOpener::open_folder(const std::filesystem::path& folder) {
    expect_main_thread("Opener::open_folder");
    std::lock_guard lock(mutex_);
    folders_.push_back(folder);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    return {};
}

// Applies to links and folders alike; nullopt makes both succeed again.
void FakeOpener::fail_with(std::optional<std::string> failure_text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure_text);
}

std::vector<std::string> FakeOpener::links() const {
    std::lock_guard lock(mutex_);
    return links_;
}

std::vector<std::filesystem::path> FakeOpener::folders() const {
    std::lock_guard lock(mutex_);
    return folders_;
}

// ---- FakeFolderPicker ----

void FakeFolderPicker::pick_folder(platform::FolderPickRequest request,
                                   std::function<void(platform::FolderPickResult)> done) {
    expect_main_thread("FolderPicker::pick_folder");
    platform::FolderPickResult result;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        // The request is already recorded, but its callback is kept, and a later answer() does not
        // release it.
        if (holding_) {
            held_.push_back(std::move(done));
            return;
        }
        result = answer_;
    }
    // Called outside the lock, so the callback may start another pick or read requests().
    done(std::move(result));
}

void FakeFolderPicker::never_answer() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

// Also ends holding, so later picks get the scripted answer again.
void FakeFolderPicker::let_go() {
    std::vector<std::function<void(platform::FolderPickResult)>> held;
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        held.swap(held_);
    }
    held.clear();  // destroyed uncalled, outside the lock
}

void FakeFolderPicker::answer(platform::FolderPickResult result) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(result);
}

std::vector<platform::FolderPickRequest> FakeFolderPicker::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// ---- FakeDragSource ----

void FakeDragSource::start_file_drag(platform::Window& window, const std::filesystem::path& file,
                                     std::span<const std::uint8_t> png_image,
                                     std::function<void(platform::DragResult)> done) {
    expect_main_thread("DragSource::start_file_drag");
    Behaviour behaviour;
    std::optional<platform::DragResult> answer;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({window.label(), file, png_image.size()});
        // The span is just a view of the caller's bytes, so they are copied; each drag overwrites
        // the previous image, while the request keeps the size.
        last_image_.assign(png_image.begin(), png_image.end());
        behaviour = behaviour_;
        answer = answer_;
    }
    // A behaviour wins over a plain answer, and with neither the callback is dropped uncalled.
    // Both were copied under the lock, so the callback may script the next drag.
    if (behaviour) {
        behaviour(std::move(done));
    } else if (answer) {
        done(*answer);
    }
}

void FakeDragSource::answer(platform::DragResult result) {
    std::lock_guard lock(mutex_);
    // Cleared because a behaviour left in place would hide the new answer.
    behaviour_ = nullptr;
    answer_ = std::move(result);
}

void FakeDragSource::behave(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
}

std::vector<DragRequest> FakeDragSource::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::uint8_t> FakeDragSource::last_image() const {
    std::lock_guard lock(mutex_);
    return last_image_;
}

// ---- FakeLog ----

void FakeLog::debug(std::string_view message) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(message);
}

std::vector<std::string> FakeLog::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::string FakeLog::text() const {
    std::string joined;
    // messages() takes the lock and returns a copy, so this method must not hold the mutex itself.
    // Messages "a" and "b" become "a\nb\n", with a trailing new line.
    for (const auto& message : messages()) {
        joined += message;
        joined += '\n';
    }
    return joined;
}

// ---- TempDir ----

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("kestrune-test-" + std::to_string(random()));
        // Returns false when the folder already exists, so an existing folder is never adopted and
        // another name is tried, up to 100 times. Other errors throw at once.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("could not create a temporary folder");
}

TempDir::~TempDir() {
    // The error_code overload reports failures instead of throwing, so a folder that cannot be
    // removed is left behind without ending the test run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kestrune::fakes
