// Memory for received bodies on Windows: plain memory (large pages there need a privilege that a user's
// program does not hold).
#include <cstdlib>
#include <new>

#include "base/bytes.hpp"

namespace kestrune::base {

std::uint8_t* Bytes::allocate_memory(std::size_t size) {
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint8_t*>(memory);
}

}  // namespace kestrune::base
