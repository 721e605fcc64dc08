#pragma once
// Request headers of a raw call. Names match without regard to letter case; a value counts only when every
// byte is visible ASCII (0x20 to 0x7E) or a tab, otherwise the header reads as absent.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::base {

class Headers {
  public:
    Headers() = default;
    explicit Headers(std::vector<std::pair<std::string, std::string>> entries)
        : entries_(std::move(entries)) {}

    void add(std::string name, std::string value) {
        entries_.emplace_back(std::move(name), std::move(value));
    }

    // The value of the first header of that name; nullopt when there is none or its value is not usable.
    std::optional<std::string_view> get(std::string_view name) const;

    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

bool is_visible_ascii_or_tab(std::string_view value);

}  // namespace kestrune::base
