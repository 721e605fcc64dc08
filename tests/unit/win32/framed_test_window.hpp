/*
 * Lets tests of the facilities hand over a real main frame as a platform window. Position, size,
 * showing and focus go straight to the frame it owns, while the page side answers as a window with
 * nothing loaded: no addresses, and an error for scripts.
 */
#pragma once
// A window of this backend as the facilities see it: a platform::Window around a main frame, without a
// web view.

#include <memory>

#include "backends/win32/framed_window.hpp"

namespace kestrune::win32::testing {

class FramedTestWindow final : public platform::Window, public FramedWindow {
  public:
    // The frame must not be null: show() and the other forwards dereference it without a check.
    explicit FramedTestWindow(std::unique_ptr<MainFrame> frame) : frame_(std::move(frame)) {}

    // The pointer is borrowed and ends with this window.
    MainFrame* frame() const override { return frame_.get(); }

    std::string label() const override { return "main"; }
    std::optional<std::string> current_address() const override { return std::nullopt; }
    std::optional<std::string> committed_address() const override { return std::nullopt; }
    std::expected<void, std::string> unminimize() override { return frame_->unminimize(); }
    std::expected<void, std::string> show() override { return frame_->show(); }
    std::expected<void, std::string> focus() override { return frame_->focus(); }
    std::expected<platform::Point, std::string> outer_position() const override {
        return frame_->outer_position();
    }
    std::expected<platform::Size, std::string> outer_size() const override { return frame_->outer_size(); }
    std::expected<void, std::string> evaluate_script(std::string_view) override {
        return std::unexpected(std::string("no page"));
    }

  private:
    std::unique_ptr<MainFrame> frame_;
};

}  // namespace kestrune::win32::testing
