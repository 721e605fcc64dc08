#pragma once
// Puts together a raw body that the page sends in parts. The buffer for a call is allocated once from the
// declared total; parts are written straight into it. A declared total over the limit is never buffered.
//
// How the transport uses it, for each part request of a call:
//   1. begin_part(id, size, now, admit): reserves the part's bytes and gives the span to read the request
//      body into. The first part seen for a call id creates the call, once `admit` (the page check) has
//      passed and the declared total fits the budget for calls in flight; parts may arrive in any order.
//   2. read the part's body into the span without holding any lock of ours;
//   3. finish_part(id, bytes_read, now), exactly once for every part whose begin_part succeeded, also when
//      the read failed (a short count refuses the part). BodyIncomplete: acknowledge the part.
//      BodyComplete: dispatch the call with the body. BodyOversized: dispatch the call as a RawInput marked
//      oversized.
// Any refusal ends the whole call: its buffer is freed (once no part of it is being read) and later parts
// of it are refused, so a failed upload never holds memory until it expires. end_calls_of() ends the calls of
// a document that is gone (its web view committed another); expire() ends calls that saw no part for a while.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "base/command_error.hpp"
#include "bridge/raw_input.hpp"

namespace kestrune::bridge {

// At most this many bytes are held for received bodies at once; a call whose declared total does not fit
// is refused at once, before anything is allocated for it. A body counts from its first part until its
// bytes are let go (a completed body still counts while it is queued, saved or compared).
inline constexpr std::uint64_t kInFlightBudget = std::uint64_t{2} << 30;  // 2 GiB

// Whether a call may be received at all: run once, when its first part arrives and before any buffer exists.
using Admission = std::function<base::Result<void>()>;
// Storage of its own for a call's body of `total` bytes (a temporary file beside where it will be saved, for
// one), asked for once the call is admitted; nullopt leaves the body in memory.
using BodyStorage = std::function<std::optional<base::Bytes>(std::uint64_t total)>;

// The document a call comes from: its web view (only compared, never used) and the number of the document
// that web view showed when the call's part arrived (platform::Window::document).
struct CallOwner {
    const void* view = nullptr;
    std::uint64_t document = 0;
};

struct PartId {
    std::string call_id;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;  // the declared size of the whole body
};

// The body is complete: hand it to the dispatcher.
struct BodyComplete {
    base::Bytes body;
};
// More parts are expected: acknowledge this one.
struct BodyIncomplete {};
// The declared total is over the limit: dispatch the call marked oversized (the page check still runs first).
struct BodyOversized {};
using PartOutcome = std::variant<BodyComplete, BodyIncomplete, BodyOversized>;

class PartAssembler {
  public:
    using Clock = std::chrono::steady_clock;
    explicit PartAssembler(Clock::duration expiry = std::chrono::minutes(2),
                           std::uint64_t budget = kInFlightBudget);

    // Reserves the place of one part of `size` bytes and gives the span to read it into. Refuses parts that
    // are empty, overlap another part, leave the total, disagree with the call's total, or belong to a call
    // that has ended. A call's first part is refused with `admit`'s error when that fails, and when the
    // call's total does not fit what the calls in flight leave of the budget; nothing is allocated then. For
    // an oversized total it gives an empty span and reading the part is skipped.
    // A new call's body goes where `storage` puts it, else into memory. A call belongs to the document
    // `owner` names at its first part; a later part from another document of the same web view ends it.
    base::Result<std::span<std::uint8_t>> begin_part(const PartId& part, std::uint64_t size,
                                                     Clock::time_point now, const Admission& admit,
                                                     const BodyStorage& storage = {}, CallOwner owner = {});
    // Marks the part as read; `received` is the byte count actually read (short reads are refused). A part
    // read in full is stored in the body's own storage, if it has one; when that fails (a full disk), the
    // call ends with the storage's error.
    base::Result<PartOutcome> finish_part(const PartId& part, std::uint64_t received, Clock::time_point now);
    // Ends every call of the web view `view` that belongs to a document other than `document` (the one it
    // shows now): buffers are freed at once (or when a part being read into one is finished), and later
    // parts are refused as ended.
    void end_calls_of(const void* view, std::uint64_t document);
    // Ends calls that have not seen a part within the expiry and have no part being read, and forgets
    // ended calls after the same time.
    void expire(Clock::time_point now);

    // Calls that hold a buffer or await parts (ended calls whose last part is still being read included).
    std::size_t calls_in_progress() const;

  private:
    struct Assembly {
        std::uint64_t total = 0;
        bool oversized = false;
        base::Bytes body;                                // empty when oversized
        std::map<std::uint64_t, std::uint64_t> parts;    // offset → end, of every part begun
        std::map<std::uint64_t, std::uint64_t> reading;  // offset → end, of the parts being read now
        std::uint64_t received = 0;                      // bytes of the parts finished
        Clock::time_point last_part;
        CallOwner owner;
        bool ended = false;  // ended while a part was being read: its buffer goes when that read finishes
    };
    using Calls = std::map<std::string, Assembly, std::less<>>;

    // With the lock held. Remembers the id as ended; gives back the buffer to free once the lock is let go.
    base::Bytes end_call(std::string_view call_id, Clock::time_point now);
    // With the lock held. Forgets the call and takes its buffer out of the budget.
    base::Bytes release(Calls::iterator call);
    std::unexpected<base::CommandError> refuse(std::string_view call_id, std::string message,
                                               Clock::time_point now, base::Bytes& released);

    mutable std::mutex mutex_;
    Clock::duration expiry_;
    std::uint64_t budget_;
    // The totals of the bodies alive: each body holds its share and gives it back when its bytes go.
    std::shared_ptr<std::atomic<std::uint64_t>> buffered_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    Calls calls_;
    std::map<std::string, Clock::time_point, std::less<>> ended_;  // refused until forgotten by expire()
};

}  // namespace kestrune::bridge
