#pragma once
// A command router made of functions, for tests that stand in for the application's command table: the
// transport's tests and the engine tests record and answer calls their own way.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/command_router.hpp"

namespace kestrune::fakes {

class FunctionRouter final : public platform::CommandRouter {
  public:
    using Dispatch = std::function<bool(base::Call&)>;
    using CheckPage = std::function<base::Result<void>(std::string_view command, const platform::Window*)>;
    using PlaceBody =
        std::function<std::optional<base::Bytes>(std::string_view command, std::uint64_t total)>;
    using CheckUploadHeaders = std::function<base::Result<void>(
        std::string_view command, const base::Headers& headers, std::uint64_t total)>;

    // Without a page check every page passes, without a header check every upload's headers; without a
    // placement every body stays in memory.
    explicit FunctionRouter(Dispatch dispatch, CheckPage check_page = {}, PlaceBody place_body = {},
                            CheckUploadHeaders check_upload_headers = {})
        : dispatch_(std::move(dispatch)),
          check_page_(std::move(check_page)),
          place_body_(std::move(place_body)),
          check_upload_headers_(std::move(check_upload_headers)) {}

    bool dispatch(base::Call& call) override { return dispatch_(call); }
    base::Result<void> check_page(std::string_view command, const platform::Window* window) const override {
        return check_page_ ? check_page_(command, window) : base::Result<void>{};
    }
    std::optional<base::Bytes> place_body(std::string_view command, std::uint64_t total) const override {
        return place_body_ ? place_body_(command, total) : std::nullopt;
    }
    base::Result<void> check_upload_headers(std::string_view command, const base::Headers& headers,
                                            std::uint64_t total) const override {
        return check_upload_headers_ ? check_upload_headers_(command, headers, total) : base::Result<void>{};
    }

  private:
    Dispatch dispatch_;
    CheckPage check_page_;
    PlaceBody place_body_;
    CheckUploadHeaders check_upload_headers_;
};

}  // namespace kestrune::fakes
