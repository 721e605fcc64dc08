// Memory for received bodies on POSIX systems: large bodies on huge-page boundaries, with the advice to back
// them with huge pages where the system has it.
#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "base/bytes.hpp"

namespace kestrune::base {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From this size on a body is put on huge-page boundaries: its parts are read straight into it, and with
// 4 KiB pages a 1 GiB body costs about 260,000 page faults while it arrives.
constexpr std::size_t kLargeBody = std::size_t{8} << 20;

}  // namespace

std::uint8_t* Bytes::allocate_memory(std::size_t size) {
    void* memory = nullptr;
#ifdef MADV_HUGEPAGE
    if (size >= kLargeBody) {
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, rounded);
        if (memory != nullptr) {
            // Only advice: without huge pages the buffer works the same, with more faults.
            (void)::madvise(memory, rounded, MADV_HUGEPAGE);
        }
    }
#endif
    // Systems without huge-page advice (and small bodies) take plain memory.
    if (memory == nullptr) {
        memory = std::malloc(size == 0 ? 1 : size);
    }
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint8_t*>(memory);
}

}  // namespace kestrune::base
