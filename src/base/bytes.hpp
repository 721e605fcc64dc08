#pragma once
// A body buffer allocated once, without zero-filling: a 1 GiB sample is touched only by the bytes written in.
// A body may instead live in storage of its own (a temporary file), kept by a Backing, which may receive
// each part in a buffer of its own and then put it in place.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "base/command_error.hpp"

namespace kestrune::base {

class Bytes {
  public:
    // Where a body's bytes live when they are not in plain memory.
    class Backing {
      public:
        virtual ~Backing() = default;
        // The whole body, to be read once every part is stored; a backing that receives its parts in
        // buffers of their own is never written through this span.
        virtual std::span<std::uint8_t> bytes() = 0;
        // Where to read bytes [offset, offset + length) of the body into before `store` puts them in place;
        // by default straight into bytes(). Throws std::bad_alloc when no memory can be had for it.
        virtual std::span<std::uint8_t> receive(std::uint64_t offset, std::uint64_t length) {
            return bytes().subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        }
        // The part received at `offset` is complete and is not written again: put it in place for good. A
        // failure (a full disk) ends the call with its text.
        virtual Result<void> store(std::uint64_t offset) {
            (void)offset;
            return {};
        }
        // Runs `then`, on whichever thread puts the parts in place, once every part stored so far is in place
        // for good; false, with `then` dropped, where each part is in place as soon as it is stored (or none
        // can be put in place any more).
        virtual bool when_stored(std::function<void()> then) {
            (void)then;
            return false;
        }
    };

    Bytes() = default;
    Bytes(Bytes&& other) noexcept { *this = std::move(other); }
    Bytes& operator=(Bytes&& other) noexcept {
        memory_ = std::move(other.memory_);
        backing_ = std::move(other.backing_);
        held_ = std::move(other.held_);  // after the bytes it stood for are let go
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
    // A body of `size` bytes that `backing` keeps where no span of memory can reach (a file being
    // written): data() is nullptr, and only the backing reads or writes it.
    static Bytes backed_by(std::unique_ptr<Backing> backing, std::size_t size) {
        Bytes bytes;
        bytes.backing_ = std::move(backing);
        bytes.size_ = size;
        return bytes;
    }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> span() { return {data_, size_}; }
    std::span<const std::uint8_t> span() const { return {data_, size_}; }
    // The storage of a backed body; nullptr for plain memory.
    Backing* backing() const { return backing_.get(); }
    // Keeps `held` (a share of a budget, for one) for as long as these bytes live, and lets it go with them,
    // on whichever thread that is.
    void hold(std::shared_ptr<void> held) { held_ = std::move(held); }

  private:
    struct Release {
        void operator()(std::uint8_t* memory) const { std::free(memory); }
    };
    // Large bodies get memory the system may back with huge pages (see bytes.cpp).
    static std::uint8_t* allocate_memory(std::size_t size);

    std::shared_ptr<void> held_;  // declared first, so it goes after the bytes
    std::unique_ptr<std::uint8_t, Release> memory_;
    std::unique_ptr<Backing> backing_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kestrune::base
