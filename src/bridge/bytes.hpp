#pragma once
// A body buffer allocated once, without zero-filling: a 1 GiB sample is touched only by the bytes written in.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace kestrune::bridge {

class Bytes {
  public:
    Bytes() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    static Bytes allocate(std::size_t size) {
        Bytes bytes;
        bytes.data_.reset(allocate_memory(size));
        bytes.size_ = size;
        return bytes;
    }
    static Bytes copy_of(std::span<const std::uint8_t> source) {
        Bytes bytes = allocate(source.size());
        std::copy(source.begin(), source.end(), bytes.data_.get());
        return bytes;
    }

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> span() { return {data_.get(), size_}; }
    std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }

  private:
    struct Release {
        void operator()(std::uint8_t* memory) const { std::free(memory); }
    };
    // Large bodies get memory the system may back with huge pages (see bytes.cpp).
    static std::uint8_t* allocate_memory(std::size_t size);

    std::unique_ptr<std::uint8_t, Release> data_;
    std::size_t size_ = 0;
};

}  // namespace kestrune::bridge
