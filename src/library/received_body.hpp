#pragma once
// A large raw body received onto the disk where it will be saved, with every file operation on the library
// worker: the window's thread only fills each part's buffer from the request and hands it over. Saving it
// then means naming the file the body is already in instead of writing every byte a second time.
//
// The first job on the worker finds the body's folder (creating the default library folder when that is
// the one in use) and opens a pending file there (pending_file.hpp), with the whole size reserved where the
// disk can. Each stored part becomes one more job that writes it at its offset and lets its buffer go. Jobs
// run in order, so by the time the file work of the call runs on the same worker, every part is written. A
// body whose folder cannot hold a file (missing, read-only, or no space to reserve) is put together in
// memory instead, on the worker, so the save replies what it would have replied for any body. A failed write
// (a full disk) ends the call at its next part with "Couldn't save file: " and the system's text, or, for
// the last part, makes the save reply that.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "base/bytes.hpp"
#include "base/command_error.hpp"
#include "library/durability.hpp"
#include "library/pending_file.hpp"
#include "runtime/work_queue.hpp"

namespace kestrune::library {

class ReceivedBody final : public base::Bytes::Backing {
  public:
    // Runs on the worker: the folder the body goes to, created where it is made on demand; nullopt when
    // there is none (the body is then put together in memory).
    using Destination = std::function<std::optional<std::filesystem::path>()>;

    // A body of `size` bytes (at least 1) that goes where `destination` says, through `worker`; nullopt
    // when the worker takes no more work.
    static std::optional<base::Bytes> start(runtime::WorkQueue& worker, std::uint64_t size,
                                            Destination destination, Durability durability);
    ~ReceivedBody() override;
    ReceivedBody(const ReceivedBody&) = delete;
    ReceivedBody& operator=(const ReceivedBody&) = delete;

    // The body in memory, once complete, where it could not go to a file; empty otherwise. Worker only.
    std::span<std::uint8_t> bytes() override;
    // A buffer of its own for the part at `offset`, held until that part is stored or the body ends.
    std::span<std::uint8_t> receive(std::uint64_t offset, std::uint64_t length) override;
    // Hands the part received at `offset` to the worker, which writes it. Fails with the text of an
    // earlier part's failed write.
    base::Result<void> store(std::uint64_t offset) override;
    // Runs `then` on the worker after the writes of every part stored so far.
    bool when_stored(std::function<void()> then) override;

    // Worker only, once every part is stored (from the call's file work):
    // the failure of a write, if one failed;
    std::optional<base::CommandError> failure() const;
    // the pending file that holds the body; nullptr when it is in memory (bytes()).
    PendingFile* file();
    std::uint64_t size() const;

  private:
    struct State;
    ReceivedBody(runtime::WorkQueue& worker, std::shared_ptr<State> state)
        : worker_(worker), state_(std::move(state)) {}

    runtime::WorkQueue& worker_;
    std::shared_ptr<State> state_;
    // The parts being received, by offset (the assembler asks for and stores parts under its own lock).
    std::map<std::uint64_t, base::Bytes> receiving_;
};

}  // namespace kestrune::library
