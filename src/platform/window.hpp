#pragma once
// A top-level window with its web view, and the geometry it reports.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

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
    // Which document the web view shows: a number that changes with every committed load of its main frame,
    // so the calls of a document can end when the next one commits. Stays 0 where a backend does not count.
    virtual std::uint64_t document() const { return 0; }
    // Window operations report a failure text; callers that ignore failures may drop it.
    virtual std::expected<void, std::string> unminimize() = 0;
    virtual std::expected<void, std::string> show() = 0;
    virtual std::expected<void, std::string> focus() = 0;
    // The whole window, frame included, in the same screen space as the pointer position of a drag.
    virtual std::expected<Point, std::string> outer_position() const = 0;
    virtual std::expected<Size, std::string> outer_size() const = 0;
    virtual std::expected<void, std::string> evaluate_script(std::string_view script) = 0;
};

}  // namespace kestrune::platform
