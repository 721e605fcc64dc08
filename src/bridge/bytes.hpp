#pragma once
// A body buffer allocated once, without zero-filling: a 1 GiB sample is touched only by the bytes written in.
// A body may instead live in storage of its own (a temporary file mapped into memory), kept by a Backing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>

namespace kestrune::bridge {

class Bytes {
  public:
    // Where a body's bytes live when they are not in plain memory.
    class Backing {
      public:
        virtual ~Backing() = default;
        virtual std::span<std::uint8_t> bytes() = 0;
        // Bytes [offset, offset + length) are in place and are not written again: memory holding them may
        // be handed back, as long as they stay readable.
        virtual void settle(std::uint64_t offset, std::uint64_t length) {
            (void)offset;
            (void)length;
        }
    };

    Bytes() = default;
    Bytes(Bytes&& other) noexcept { *this = std::move(other); }
    Bytes& operator=(Bytes&& other) noexcept {
        memory_ = std::move(other.memory_);
        backing_ = std::move(other.backing_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    // Throws std::bad_alloc when the memory cannot be had.
    static Bytes allocate(std::size_t size) {
        Bytes bytes;
        bytes.memory_.reset(allocate_memory(size));
        bytes.data_ = bytes.memory_.get();
        bytes.size_ = size;
        return bytes;
    }
    static Bytes copy_of(std::span<const std::uint8_t> source) {
        Bytes bytes = allocate(source.size());
        std::copy(source.begin(), source.end(), bytes.data_);
        return bytes;
    }
    // The bytes `backing` holds, for as long as these Bytes live.
    static Bytes backed_by(std::unique_ptr<Backing> backing) {
        Bytes bytes;
        const std::span<std::uint8_t> held = backing->bytes();
        bytes.backing_ = std::move(backing);
        bytes.data_ = held.data();
        bytes.size_ = held.size();
        return bytes;
    }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> span() { return {data_, size_}; }
    std::span<const std::uint8_t> span() const { return {data_, size_}; }
    // The storage of a backed body; nullptr for plain memory.
    Backing* backing() const { return backing_.get(); }

  private:
    struct Release {
        void operator()(std::uint8_t* memory) const { std::free(memory); }
    };
    // Large bodies get memory the system may back with huge pages (see bytes.cpp).
    static std::uint8_t* allocate_memory(std::size_t size);

    std::unique_ptr<std::uint8_t, Release> memory_;
    std::unique_ptr<Backing> backing_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kestrune::bridge
