/*
 * Passes one sign-in code from put to take, with code_ touched only under mutex_.
 */
#include "signin/pending_auth.hpp"

#include <utility>

namespace kestrune::signin {

void PendingAuth::put(SignInCode code) {
    std::lock_guard lock(mutex_);
    code_ = std::move(code);
}

std::optional<std::string> PendingAuth::take() {
    std::optional<SignInCode> taken;
    {
        std::lock_guard lock(mutex_);
        // exchange empties code_; a plain move would leave it engaged.
        taken = std::exchange(code_, std::nullopt);
    }
    if (!taken) {
        return std::nullopt;
    }
    return taken->text();
}

}  // namespace kestrune::signin
