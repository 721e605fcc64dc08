#pragma once
// A request body's GIO stream as the transport reads it: each read runs on one of GIO's worker threads, and
// its result comes back on the main thread. The engine's body stream is pollable, so GIO's own asynchronous
// read would copy every part on the main loop, page faults of the fresh buffer included (10 to 14 ms for a
// 16 MiB part, far more on a loaded machine): the window would stutter through a large save.

#include <gio/gio.h>

#include "backends/gtk/gobject_ptr.hpp"
#include "bridge/transport/command_transport.hpp"

namespace kestrune::gtk {

class BodyStreamReader final : public transport::BodyReader {
  public:
    explicit BodyStreamReader(GObjectPtr<GInputStream> stream) : stream_(std::move(stream)) {}

    // Main thread. `done` runs on the main thread once the read has ended; until then the stream and `into`
    // are kept for the worker, whatever happens to this reader meanwhile.
    void read(std::span<std::uint8_t> into, std::move_only_function<void(transport::BodyRead)> done) override;

  private:
    GObjectPtr<GInputStream> stream_;
};

}  // namespace kestrune::gtk
