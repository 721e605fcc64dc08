#pragma once
// The system's folder picker.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include "platform/window.hpp"

namespace kestrune::platform {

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

}  // namespace kestrune::platform
