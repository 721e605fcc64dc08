#pragma once
// Fakes of the platform seam. Each records what it was asked and answers what the test scripted.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/platform.hpp"
#include "runtime/task_runtime.hpp"

namespace kestrune::fakes {

class FakeWindow : public platform::Window {
  public:
    explicit FakeWindow(std::string label = "main", std::optional<std::string> address = std::nullopt);

    std::string label() const override { return label_; }
    std::optional<std::string> current_address() const override;
    std::optional<std::string> committed_address() const override;
    std::uint64_t document() const override;
    std::expected<void, std::string> unminimize() override;
    std::expected<void, std::string> show() override;
    std::expected<void, std::string> focus() override;
    std::expected<platform::Point, std::string> outer_position() const override;
    std::expected<platform::Size, std::string> outer_size() const override;
    std::expected<void, std::string> evaluate_script(std::string_view script) override;

    // Scripting. A navigation: the page at `address` is loaded and committed, a new document.
    void set_address(std::optional<std::string> address);
    // The history API inside the page: only the current address changes.
    void rewrite_address(std::optional<std::string> address);
    // The committed load alone (nullopt: none yet).
    void set_committed_address(std::optional<std::string> address);
    void set_outer_rect(std::optional<platform::Point> position, std::optional<platform::Size> size);
    // Window operations named here ("unminimize", "show", "focus", "evaluate_script") fail.
    void fail_operations(std::vector<std::string> names);

    // From now on every member but label() must be called on a fake main thread (FakeShell::add_window).
    void expect_main_thread_use();

    // Every operation in call order: "unminimize", "show", "focus", "evaluate_script:<script>".
    std::vector<std::string> calls() const;
    int address_reads() const;

  private:
    std::expected<void, std::string> record(std::string call, const std::string& name);

    void check_thread(std::string_view member) const;

    std::string label_;
    std::atomic<bool> main_thread_only_ = false;
    mutable std::mutex mutex_;
    std::optional<std::string> address_;
    std::optional<std::string> committed_address_;
    std::uint64_t document_ = 0;
    std::optional<platform::Point> position_{platform::Point{100, 50}};
    std::optional<platform::Size> size_{platform::Size{1280, 900}};
    std::vector<std::string> failing_;
    std::vector<std::string> calls_;
    mutable int address_reads_ = 0;
};

// Fails the running test when the calling thread is not a fake main thread (see FakeShell).
void expect_main_thread(std::string_view member);

// A shell that behaves like a real backend's where it matters: one real "main thread" that runs queued work
// in order (main-thread-only members called from any other thread fail the test), and the real task runtime
// with a fixed number of task workers and a thread per piece of blocking work.
class FakeShell : public platform::Shell {
  public:
    static constexpr std::size_t kTaskWorkers = 2;

    FakeShell();
    ~FakeShell() override;

    // Windows added here are checked for main-thread use, like the shell's own main-thread members.
    void add_window(std::shared_ptr<platform::Window> window);
    void remove_window(std::string_view label);

    std::shared_ptr<platform::Window> find_window(std::string_view label) override;
    std::expected<void, std::string> run_on_main(std::function<void()> work) override;
    void spawn(std::function<void()> task) override;
    void spawn_blocking(std::function<void()> work) override;

    // Runs `work` on the main thread, waits for it and gives its result: how a test plays the backend's
    // main loop when it calls main-thread code.
    template <class Work>
    std::invoke_result_t<Work&> on_main(Work work);
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_.get_id(); }

    // The main thread refuses new work with this text.
    void refuse_main_work(std::string failure_text);
    // The main thread accepts work and destroys it unrun.
    void drop_main_work();
    // Waits until every spawned task and blocking job has ended and the main queue is empty.
    void wait_idle();

    int spawned_tasks() const;
    int spawned_blocking() const;
    int main_work_runs() const;

  private:
    void run_on_main_and_join(const std::function<void()>& work);
    void main_loop();
    // Wraps work so that its end, run or dropped unrun, is counted for wait_idle.
    std::function<void()> counted(std::function<void()> work, int& counter);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::shared_ptr<platform::Window>> windows_;
    std::optional<std::string> refusal_;
    bool dropping_ = false;
    bool stopping_ = false;
    bool running_main_work_ = false;
    int active_work_ = 0;
    int spawned_tasks_ = 0;
    int spawned_blocking_ = 0;
    int main_work_runs_ = 0;
    std::thread main_thread_;
    runtime::TaskRuntime runtime_{kTaskWorkers};
};

template <class Work>
std::invoke_result_t<Work&> FakeShell::on_main(Work work) {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        run_on_main_and_join(work);
    } else {
        std::optional<Result> result;
        run_on_main_and_join([&] { result.emplace(work()); });
        return std::move(*result);
    }
}

class FakeOpener : public platform::Opener {
  public:
    std::expected<void, std::string> open_link(std::string_view url) override;
    std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;

    void fail_with(std::optional<std::string> failure_text);
    std::vector<std::string> links() const;
    std::vector<std::filesystem::path> folders() const;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> failure_;
    std::vector<std::string> links_;
    std::vector<std::filesystem::path> folders_;
};

class FakeFolderPicker : public platform::FolderPicker {
  public:
    void pick_folder(platform::FolderPickRequest request,
                     std::function<void(platform::FolderPickResult)> done) override;

    // The answer given to every later pick (default: cancelled).
    void answer(platform::FolderPickResult result);
    // Later pickers stay open: the user never answers them until `let_go` drops them unanswered.
    void never_answer();
    void let_go();
    std::vector<platform::FolderPickRequest> requests() const;

  private:
    mutable std::mutex mutex_;
    platform::FolderPickResult answer_ = platform::FolderPickCancelled{};
    bool holding_ = false;
    std::vector<std::function<void(platform::FolderPickResult)>> held_;
    std::vector<platform::FolderPickRequest> requests_;
};

struct DragRequest {
    std::string window_label;
    std::filesystem::path file;
    std::size_t image_size = 0;
};

class FakeDragSource : public platform::DragSource {
  public:
    using Behaviour = std::function<void(std::function<void(platform::DragResult)> done)>;

    void start_file_drag(platform::Window& window, const std::filesystem::path& file,
                         std::span<const std::uint8_t> png_image,
                         std::function<void(platform::DragResult)> done) override;

    // Answer every later drag at once with this result (default: dropped at (0, 0)).
    void answer(platform::DragResult result);
    // Full control: the behaviour receives the callback and may call it, keep it or drop it.
    void behave(Behaviour behaviour);
    std::vector<DragRequest> requests() const;
    // The last image handed to a drag.
    std::vector<std::uint8_t> last_image() const;

  private:
    mutable std::mutex mutex_;
    Behaviour behaviour_;
    std::optional<platform::DragResult> answer_ = platform::DragResult{platform::DragFinished{true, {0, 0}}};
    std::vector<DragRequest> requests_;
    std::vector<std::uint8_t> last_image_;
};

class FakeKnownFolders : public platform::KnownFolders {
  public:
    FakeKnownFolders(std::optional<std::filesystem::path> documents,
                     std::optional<std::filesystem::path> roaming_app_data)
        : documents_(std::move(documents)), roaming_(std::move(roaming_app_data)) {}

    std::optional<std::filesystem::path> documents() const override { return documents_; }
    std::optional<std::filesystem::path> roaming_app_data() const override { return roaming_; }

    std::optional<std::filesystem::path> documents_;
    std::optional<std::filesystem::path> roaming_;
};

// Keeps every debug message, in order.
class FakeLog : public platform::Log {
  public:
    void debug(std::string_view message) override;
    std::vector<std::string> messages() const;
    // Every message joined by new lines, for searching.
    std::string text() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// A fresh temporary folder, removed with everything in it when the fixture ends.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace kestrune::fakes
