#pragma once
// The seam between the portable core and a desktop backend. Every interface is small and has a fake in
// tests/fakes; only the backends include GUI or OS headers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kestrune::platform {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Size&) const = default;
};

// A top-level window with its web view. Every member is called on the main thread.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    // The address of the document the web view shows at the top level; nullopt when it cannot be read.
    virtual std::optional<std::string> current_address() const = 0;
    // The address of the last load of the web view's main frame that committed (after redirects). The
    // history API changes the current address of a document, never this one. nullopt before the first commit.
    virtual std::optional<std::string> committed_address() const = 0;
    // Window operations report a failure text; callers that ignore failures may drop it.
    virtual std::expected<void, std::string> unminimize() = 0;
    virtual std::expected<void, std::string> show() = 0;
    virtual std::expected<void, std::string> focus() = 0;
    // The whole window, frame included, in the same screen space as the pointer position of a drag.
    virtual std::expected<Point, std::string> outer_position() const = 0;
    virtual std::expected<Size, std::string> outer_size() const = 0;
    virtual std::expected<void, std::string> evaluate_script(std::string_view script) = 0;
};

// The event loop, the main thread and the async runtime.
class Shell {
  public:
    virtual ~Shell() = default;
    // Main thread only.
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
    // Queues work for the main thread; a failure text once the loop no longer takes work. Work that is
    // accepted may still be dropped unrun when the loop ends; it is destroyed then, never half run.
    virtual std::expected<void, std::string> run_on_main(std::function<void()> work) = 0;
    // A detached task on the runtime's worker threads.
    virtual void spawn(std::function<void()> task) = 0;
    // Work that may block for long (waiting for the user), on a pool kept apart from the task workers.
    virtual void spawn_blocking(std::function<void()> work) = 0;

    // Runs `work` on the main thread and waits for its answer. Must not be called on the main thread.
    template <class T>
    std::expected<T, std::string> run_on_main_and_wait(std::function<T()> work);
};

// Opens links and folders with the user's default handlers. Main thread.
class Opener {
  public:
    virtual ~Opener() = default;
    // An http, https or mailto link in its normalised form.
    virtual std::expected<void, std::string> open_link(std::string_view url) = 0;
    virtual std::expected<void, std::string> open_folder(const std::filesystem::path& folder) = 0;
};

struct FolderPicked {
    std::filesystem::path folder;
};
struct FolderPickCancelled {};
struct FolderNotLocal {};
using FolderPickResult = std::variant<FolderPicked, FolderPickCancelled, FolderNotLocal>;

struct FolderPickRequest {
    std::string title;
    std::shared_ptr<Window> parent;
    std::optional<std::filesystem::path> start_folder;
};

// The system's folder picker. Started on the main thread; `done` runs on the main thread, at most once.
class FolderPicker {
  public:
    virtual ~FolderPicker() = default;
    virtual void pick_folder(FolderPickRequest request, std::function<void(FolderPickResult)> done) = 0;
};

struct DragFinished {
    bool dropped = false;  // the drag ended with a completed drop
    Point cursor;          // pointer position when the drag ended; for logging only, it decides nothing
    // The drop was received by the window the drag started from (the backend accepts its own drag there).
    // Pointer geometry cannot tell this: another program's window may overlap ours, and on some systems
    // the pointer position is relative to whichever window it is over.
    bool into_own_window = false;
    bool operator==(const DragFinished&) const = default;
};
// A finished drag, or the text that says why the drag could not run.
using DragResult = std::variant<DragFinished, std::string>;

// Native file drag out of a window, copy only. Started on the main thread; `done` is called at most once.
// When the drag work is dropped without an answer, `done` is destroyed uncalled.
class DragSource {
  public:
    virtual ~DragSource() = default;
    virtual void start_file_drag(Window& window, const std::filesystem::path& file,
                                 std::span<const std::uint8_t> png_image,
                                 std::function<void(DragResult)> done) = 0;
};

// The user's known folders; nullopt when the system does not name one.
class KnownFolders {
  public:
    virtual ~KnownFolders() = default;
    virtual std::optional<std::filesystem::path> documents() const = 0;
    virtual std::optional<std::filesystem::path> roaming_app_data() const = 0;
};

template <class T>
std::expected<T, std::string> Shell::run_on_main_and_wait(std::function<T()> work) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    // The queued work is the promise's only owner: work dropped unrun breaks the promise and ends the wait.
    auto queued = run_on_main([promise = std::move(promise), work = std::move(work)]() mutable {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    if (!queued) {
        return std::unexpected(queued.error());
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("The main thread dropped the work before running it"));
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace kestrune::platform
