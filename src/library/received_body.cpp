/*
 * Takes a body in parts on one thread and puts it together on the worker, in a pending file or in
 * memory. `start` queues the job that picks the place, `receive` lends a buffer for a part, and
 * `store` queues that buffer to be written at its offset. The handle and its queued jobs share one
 * State; its mutex covers the two things both sides touch, the first failure and the spare
 * buffers. Correct results depend on the worker running jobs in the order they were posted, since
 * a part can be written only after the place is chosen.
 */
#include "library/received_body.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_system_rule.hpp"
#include "library/save_failure.hpp"

namespace kestrune::library {

namespace {

constexpr std::string_view kSaveFailure = "Couldn't save file: ";
constexpr std::string_view kNoMemory = "Not enough memory to receive the file";
constexpr std::string_view kClosing = "the application is closing";
// Part buffers kept for the next parts: memory already touched costs nothing to fill again, and parts are
// mostly of one size.
constexpr std::size_t kSpareBuffers = 2;

}  // namespace

// Each queued job holds a shared pointer to this, so it outlives the ReceivedBody while jobs still
// wait.
struct ReceivedBody::State {
    State(std::uint64_t body_size, Durability kind) : size(body_size), durability(kind) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The last owner may be the window's thread (a call ended there, or a job dropped unrun as the
    // worker stopped): the pending file then goes on a thread of its own, since removing a hidden file
    // touches the folder, which may hang.
    ~State() {
        if (file && base::file_system_forbidden_on_this_thread()) {
            // The thread's body is empty on purpose: destroying the captured pointer is the work,
            // and that happens on the new thread.
            std::thread([file = std::move(file)] {}).detach();
        }
    }

    const std::uint64_t size;
    const Durability durability;

    mutable std::mutex mutex;  // guards failure and spares
    std::optional<base::CommandError> failed;
    std::vector<base::Bytes> spares;

    // The worker's alone.
    std::filesystem::path folder;
    std::unique_ptr<PendingFile> file;
    base::Bytes memory;

    void fail(base::CommandError error) {
        std::lock_guard lock(mutex);
        // The first failure is the one reported; later ones are dropped.
        if (!failed) {
            failed = std::move(error);
        }
    }
    bool has_failed() const {
        std::lock_guard lock(mutex);
        return failed.has_value();
    }
    void keep_spare(base::Bytes buffer) {
        std::lock_guard lock(mutex);
        // Beyond the limit the buffer is simply freed when this call ends.
        if (spares.size() < kSpareBuffers) {
            spares.push_back(std::move(buffer));
        }
    }
    std::optional<base::Bytes> take_spare(std::size_t length) {
        std::lock_guard lock(mutex);
        // The length must match exactly, because the whole buffer is handed out as the part. A
        // shorter last part therefore does not get a spare of the usual size.
        const auto spare = std::find_if(spares.begin(), spares.end(),
                                        [&](const base::Bytes& b) { return b.size() == length; });
        if (spare == spares.end()) {
            return std::nullopt;
        }
        base::Bytes taken = std::move(*spare);
        spares.erase(spare);
        return taken;
    }

    // The first job: where the body goes.
    void place(const Destination& destination) {
        // No folder, no pending file or a failed reservation each lead to the memory below. In the
        // last case `created` is destroyed, and its file with it, before the memory is allocated.
        if (auto found = destination()) {
            auto created = PendingFile::create(*found);
            if (created) {
                auto reserved = created->reserve(size);
                // A file system that cannot reserve space can still take the writes, so that
                // answer does not rule the file out.
                if (reserved || reserved.error() == std::errc::not_supported) {
                    folder = std::move(*found);
                    file = std::make_unique<PendingFile>(std::move(*created));
                    return;
                }
            }
        }
        try {
            memory = base::Bytes::allocate(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            // The recorded failure makes each later write skip its copy, so the missing memory is
            // not touched.
            fail(base::CommandError(std::string(kNoMemory)));
        }
    }

    void write(std::uint64_t offset, base::Bytes buffer) {
        // After a failure the remaining parts are not written, but their buffers still go back to
        // the spares.
        if (!has_failed()) {
            if (file) {
                auto written =
                    file->write_at(offset, std::as_const(buffer).span(), durability == Durability::saved);
                if (!written) {
                    fail(save_failure("writing a received part", folder, written.error()).error());
                }
            } else if (memory.size() == size) {
                std::memcpy(memory.data() + offset, buffer.data(), buffer.size());
            }
        }
        keep_spare(std::move(buffer));
    }
};

std::optional<base::Bytes> ReceivedBody::start(runtime::WorkQueue& worker, std::uint64_t size,
                                               Destination destination, Durability durability) {
    // The second test matters where size_t is narrower than 64 bits: the casts below would cut
    // such a size short.
    if (size == 0 || size > SIZE_MAX) {
        return std::nullopt;
    }
    auto state = std::make_shared<State>(size, durability);
    // Posted before the handle exists, so no part can be queued ahead of it.
    if (!worker.post([state, destination = std::move(destination)] { state->place(destination); })) {
        return std::nullopt;
    }
    // The constructor is private, which rules out make_unique.
    return base::Bytes::backed_by(std::unique_ptr<ReceivedBody>(new ReceivedBody(worker, std::move(state))),
                                  static_cast<std::size_t>(size));
}

ReceivedBody::~ReceivedBody() = default;

std::span<std::uint8_t> ReceivedBody::bytes() {
    return state_->file ? std::span<std::uint8_t>() : state_->memory.span();
}

std::span<std::uint8_t> ReceivedBody::receive(std::uint64_t offset, std::uint64_t length) {
    // Asking again for the same offset replaces the earlier buffer, and a span given out for it is
    // no longer valid.
    base::Bytes& buffer = receiving_[offset];
    if (auto spare = state_->take_spare(static_cast<std::size_t>(length))) {
        buffer = std::move(*spare);
    } else {
        buffer = base::Bytes::allocate(static_cast<std::size_t>(length));
    }
    return buffer.span();
}

base::Result<void> ReceivedBody::store(std::uint64_t offset) {
    const auto part = receiving_.find(offset);
    if (part == receiving_.end()) {
        return base::fail(std::string(kSaveFailure) +
                          std::make_error_code(std::errc::invalid_argument).message());
    }
    // Taken out of the map before the failure check, so a part that is refused also frees its
    // buffer.
    base::Bytes buffer = std::move(part->second);
    receiving_.erase(part);
    if (auto failed = failure()) {
        return std::unexpected(std::move(*failed));
    }
    // The shared pointer lets the job be copied without copying the part's bytes.
    const bool queued = worker_.post(
        [state = state_, offset, buffer = std::make_shared<base::Bytes>(std::move(buffer))]() mutable {
            state->write(offset, std::move(*buffer));
        });
    if (!queued) {
        return base::fail(std::string(kSaveFailure) + std::string(kClosing));
    }
    return {};
}

bool ReceivedBody::when_stored(std::function<void()> then) {
    return worker_.post(std::move(then));
}

std::optional<base::CommandError> ReceivedBody::failure() const {
    // The worker may be recording a failure at this moment, so the text is copied under the lock.
    std::lock_guard lock(state_->mutex);
    return state_->failed;
}

PendingFile* ReceivedBody::file() {
    return state_->file.get();
}

std::uint64_t ReceivedBody::size() const {
    return state_->size;
}

}  // namespace kestrune::library
