#pragma once
// take_auth_code: hands the waiting sign-in code to a trusted page once. Main thread, after the page check.

#include "bridge/command_table.hpp"
#include "signin/pending_auth.hpp"

namespace kestrune::signin {

// The waiting code as a JSON string, or null when none waits; the code is gone afterwards.
bridge::CommandOutcome take_auth_code(PendingAuth& pending);

}  // namespace kestrune::signin
