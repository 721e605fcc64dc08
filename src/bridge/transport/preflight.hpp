#pragma once
// The answer to a CORS preflight. A call is a POST with a JSON or octet-stream body and "x-" headers, which
// is not a simple request, so an engine that applies CORS to the command scheme first sends an OPTIONS
// request with Access-Control-Request-Method and -Headers. A caller that the first gate would admit (the
// window, the page and the frame's origin) gets 204 with the allow headers; anyone else gets no CORS header
// at all, so the engine never sends the call. A preflight touches no state and reads no body.

#include <optional>
#include <string_view>

#include "base/headers.hpp"
#include "bridge/transport/permissions.hpp"
#include "bridge/transport/request_gate.hpp"
#include "bridge/transport/wire_format.hpp"

namespace kestrune::transport {

inline constexpr unsigned kStatusNoContent = 204;
// How long the engine may keep an admitted preflight before it asks again.
inline constexpr std::string_view kPreflightMaxAge = "7200";

// True for an OPTIONS request that carries Access-Control-Request-Method; any other OPTIONS request is an
// ordinary request, which the gate refuses as it refuses every method but POST.
bool is_preflight(const RequestHead& head, const base::Headers& headers);

// The answer to a preflight (see is_preflight).
Answer preflight_answer(const Capability& capability, const RequestHead& head, const base::Headers& headers);

}  // namespace kestrune::transport
