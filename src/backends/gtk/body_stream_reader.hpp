#pragma once
// A request body's GIO stream as the transport reads it; the result always comes back on the main thread.
// The engine's body stream is pollable, so GIO's own asynchronous read copies on the main loop: fine for a
// command's JSON arguments, where a hop to a worker thread and back would cost more than the copy, but a
// large part copied there, page faults of the fresh buffer included (10 to 14 ms for a 16 MiB part, far more
// on a loaded machine), would make the window stutter through a large save. Reads into more than
// kMainLoopReadLimit bytes therefore run on a GIO worker thread.

#include <gio/gio.h>

#include "backends/gtk/gobject_ptr.hpp"
#include "bridge/transport/command_transport.hpp"

namespace kestrune::gtk {

class BodyStreamReader final : public transport::BodyReader {
  public:
    // As large as a command's JSON arguments may be, with the byte that tells a body over the limit.
    static constexpr std::size_t kMainLoopReadLimit = transport::kMaxArgumentsSize + 1;

    explicit BodyStreamReader(GObjectPtr<GInputStream> stream) : stream_(std::move(stream)) {}

    // Main thread. `done` runs on the main thread once the read has ended; until then the stream and `into`
    // are kept for the worker, whatever happens to this reader meanwhile.
    void read(std::span<std::uint8_t> into, std::move_only_function<void(transport::BodyRead)> done) override;

  private:
    GObjectPtr<GInputStream> stream_;
};

}  // namespace kestrune::gtk
