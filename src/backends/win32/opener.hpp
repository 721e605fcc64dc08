#pragma once
// Links and folders handed to the user's default handlers through the shell (ShellExecuteExW, verb "open",
// without the shell's own error dialogs: a failure comes back as text). Asked from inside a web engine event
// handler (the navigation rule hands a refused link over there), the link is opened from the main-thread
// queue once the handler has returned, and a failure is logged.

#include <functional>
#include <string>

#include "platform/log.hpp"
#include "platform/opener.hpp"

namespace kestrune::win32 {

class ShellOpener final : public platform::Opener {
  public:
    // Starts the default handler of a link or folder; the system's failure text when it cannot.
    using Launch = std::function<std::expected<void, std::string>(const std::wstring& target)>;
    // Runs work on the main thread later; the failure text when the main thread takes no more work.
    using Queue = std::function<std::expected<void, std::string>(std::function<void()> work)>;

    explicit ShellOpener(Launch launch = shell_execute);

    // Where links asked for inside an engine event handler wait, and where their failures are logged. Until
    // this is set they are opened at once.
    void queue_with(Queue queue, platform::Log& log);

    std::expected<void, std::string> open_link(std::string_view url) override;
    std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;

    static std::expected<void, std::string> shell_execute(const std::wstring& target);

  private:
    Launch launch_;
    Queue queue_;
    platform::Log* log_ = nullptr;
};

}  // namespace kestrune::win32
