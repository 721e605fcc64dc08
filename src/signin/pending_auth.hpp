#pragma once
// The sign-in code waiting for the page, in memory only. One lock, held only to put a code in or take it out.

#include <mutex>
#include <optional>
#include <string>

#include "signin/sign_in_code.hpp"

namespace kestrune::signin {

class PendingAuth {
  public:
    // Stores the code, replacing any code that was waiting.
    void put(SignInCode code);
    // Hands the waiting code over once and leaves nothing behind; nullopt when none waits.
    std::optional<std::string> take();

  private:
    std::mutex mutex_;
    std::optional<SignInCode> code_;
};

}  // namespace kestrune::signin
