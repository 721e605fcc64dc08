/*
 * Wraps what PendingAuth::take returns as JSON; a repeat call with no put between yields null.
 */
#include "signin/take_auth_code.hpp"

namespace kestrune::signin {

bridge::CommandOutcome take_auth_code(PendingAuth& pending) {
    if (auto code = pending.take()) {
        return nlohmann::json(std::move(*code));
    }
    return nlohmann::json(nullptr);
}

}  // namespace kestrune::signin
