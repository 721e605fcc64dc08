/*
 * Views the embedded script bytes as text without copying; the length comes from its own symbol,
 * so no terminator is needed.
 */
#include "bridge/transport/page_script.hpp"

#include <cstddef>

namespace kestrune::resources {
extern const unsigned char bridge_js[];
extern const std::size_t bridge_js_size;
}  // namespace kestrune::resources

namespace kestrune::transport {

std::string_view page_script() {
    return {reinterpret_cast<const char*>(resources::bridge_js), resources::bridge_js_size};
}

}  // namespace kestrune::transport
