/*
 * Collects the parts of an upload into one body per call id, checking ranges and the shared budget
 * before handing out a span to fill. begin_part records a range in both `parts` and `reading`;
 * finish_part takes it out of `reading`, adds its size to `received` and moves the body out once
 * that equals the total. The mutex guards both maps but is not held between those two calls, so a
 * call that ends meanwhile keeps its entry until its last reader finishes. Dropped buffers move
 * into a local declared ahead of the lock guard, so they are destroyed after the unlock.
 */
#include "bridge/part_assembler.hpp"

#include <iterator>
#include <new>

namespace kestrune::bridge {

namespace {

constexpr std::string_view kMissingCallId = "A part of the upload names no call";
constexpr std::string_view kCallEnded = "The upload of this call has already ended";
constexpr std::string_view kEmptyPart = "A part of the upload is empty";
constexpr std::string_view kTotalsDisagree = "Parts of the upload disagree on its size";
constexpr std::string_view kOutsideTotal = "A part of the upload lies outside its declared size";
constexpr std::string_view kOverlap = "A part of the upload overlaps another part";
constexpr std::string_view kNotBegun = "A part of the upload was finished without being begun";
constexpr std::string_view kShortPart = "A part of the upload was not received in full";
constexpr std::string_view kNoMemory = "Not enough memory to receive the file";
constexpr std::string_view kOverBudget =
    "Too many large files are being received at once; try again when the others have finished";

}  // namespace

PartAssembler::PartAssembler(Clock::duration expiry, std::uint64_t budget)
    : expiry_(expiry), budget_(budget) {}

// Erasing the entry invalidates `call` and any reference to its Assembly, so callers must use
// neither afterwards.
base::Bytes PartAssembler::release(Calls::iterator call) {
    base::Bytes released = std::move(call->second.body);  // its share of the budget goes with its bytes
    calls_.erase(call);
    return released;
}

// An id without an entry in calls_ is recorded too: a call refused at its first part has later
// parts turned away, without running `admit` again, until expire() forgets the id.
base::Bytes PartAssembler::end_call(std::string_view call_id, Clock::time_point now) {
    ended_.insert_or_assign(std::string(call_id), now);
    const auto call = calls_.find(call_id);
    if (call == calls_.end()) {
        return {};
    }
    if (!call->second.reading.empty()) {
        // A part is still being read into the buffer: keep it until that read is finished.
        call->second.ended = true;
        return {};
    }
    return release(call);
}

std::unexpected<base::CommandError> PartAssembler::refuse(std::string_view call_id, std::string message,
                                                          Clock::time_point now, base::Bytes& released) {
    released = end_call(call_id, now);
    return base::fail(std::move(message));
}

base::Result<std::span<std::uint8_t>> PartAssembler::begin_part(const PartId& part, std::uint64_t size,
                                                                Clock::time_point now, const Admission& admit,
                                                                const BodyStorage& storage, CallOwner owner) {
    base::Bytes released;  // declared before the lock: a freed buffer is let go after the lock
    std::lock_guard lock(mutex_);

    // Without an id there is no call to end, so this fails without going through refuse().
    if (part.call_id.empty()) {
        return base::fail(std::string(kMissingCallId));
    }
    auto call = calls_.find(part.call_id);
    // Both checks are needed: expire() may already have forgotten the id in ended_ while the entry
    // still waits for a slow read to finish.
    if (ended_.contains(part.call_id) || (call != calls_.end() && call->second.ended)) {
        return base::fail(std::string(kCallEnded));
    }
    if (call != calls_.end() && call->second.owner.view == owner.view &&
        call->second.owner.document != owner.document) {
        // Its document is gone: a new one sent this part under the old call's id.
        return refuse(part.call_id, std::string(kCallEnded), now, released);
    }
    if (call != calls_.end() && call->second.total != part.total) {
        return refuse(part.call_id, std::string(kTotalsDisagree), now, released);
    }
    if (size == 0) {
        return refuse(part.call_id, std::string(kEmptyPart), now, released);
    }
    // The page check comes before anything is kept for a new call, so a page that may not call the command
    // never gets a buffer.
    if (call == calls_.end() && admit) {
        // `admit` runs with the mutex held, as `storage` does further down, so neither may call
        // back into this assembler: the mutex is not recursive.
        if (auto admitted = admit(); !admitted) {
            return refuse(part.call_id, std::move(admitted.error().message), now, released);
        }
    }
    if (part.total > kMaxBodySize) {
        // Never buffered: the call goes to the dispatcher marked oversized once this part is finished.
        if (call == calls_.end()) {
            call = calls_.emplace(part.call_id, Assembly{}).first;
            call->second.total = part.total;
            call->second.oversized = true;
            call->second.owner = owner;
        }
        call->second.last_part = now;
        return std::span<std::uint8_t>();
    }
    // Comparing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. With a total of 100 and an offset of 90, a size of 20 exceeds the 10 bytes
    // left and is refused.
    if (part.offset > part.total || size > part.total - part.offset) {
        return refuse(part.call_id, std::string(kOutsideTotal), now, released);
    }
    if (call == calls_.end()) {
        const std::uint64_t held = buffered_->load();
        // Same wrap-free form: with a budget of 2048 MiB and 1536 held, a total of 600 exceeds the
        // remaining 512. The counter grows only under the mutex; bodies freed elsewhere can lower
        // it after the load, which only leaves more room.
        if (held > budget_ || part.total > budget_ - held) {
            return refuse(part.call_id, std::string(kOverBudget), now, released);
        }
        Assembly assembly;
        assembly.total = part.total;
        assembly.owner = owner;
        try {
            std::optional<base::Bytes> stored = storage ? storage(part.total) : std::nullopt;
            // Storage of any other size is discarded in favour of memory, since the ranges checked
            // above assume a body of exactly `total` bytes.
            if (stored && stored->size() == part.total) {
                assembly.body = std::move(*stored);
            } else {
                assembly.body = base::Bytes::allocate(part.total);
            }
        } catch (const std::bad_alloc&) {
            return refuse(part.call_id, std::string(kNoMemory), now, released);
        }
        buffered_->fetch_add(part.total);
        // A shared_ptr runs its deleter even for a null pointer, so this one serves purely as a
        // hook that returns the share. It captures the counter's shared_ptr, not `this`, because a
        // completed body may outlive the assembler.
        assembly.body.hold(std::shared_ptr<void>(
            nullptr, [budget = buffered_, total = part.total](void*) { budget->fetch_sub(total); }));
        call = calls_.emplace(part.call_id, std::move(assembly)).first;
    }

    Assembly& assembly = call->second;
    // Cannot overflow: the range check above already showed that offset plus size is at most the
    // total.
    const std::uint64_t end = part.offset + size;
    // The part that starts last before `end` is the only one that can reach into [offset, end).
    const auto after = assembly.parts.lower_bound(end);
    if (after != assembly.parts.begin() && std::prev(after)->second > part.offset) {
        return refuse(part.call_id, std::string(kOverlap), now, released);
    }
    std::span<std::uint8_t> into;
    if (base::Bytes::Backing* backing = assembly.body.backing()) {
        try {
            into = backing->receive(part.offset, size);
        } catch (const std::bad_alloc&) {
            return refuse(part.call_id, std::string(kNoMemory), now, released);
        }
    } else {
        into = assembly.body.span().subspan(static_cast<std::size_t>(part.offset),
                                            static_cast<std::size_t>(size));
    }
    // `parts` keeps the range for as long as the call lives, so a part sent twice counts as an
    // overlap; `reading` keeps it only until finish_part.
    assembly.parts.emplace(part.offset, end);
    assembly.reading.emplace(part.offset, end);
    assembly.last_part = now;
    return into;
}

base::Result<PartOutcome> PartAssembler::finish_part(const PartId& part, std::uint64_t received,
                                                     Clock::time_point now) {
    base::Bytes released;
    std::lock_guard lock(mutex_);

    const auto call = calls_.find(part.call_id);
    if (call == calls_.end()) {
        return base::fail(std::string(ended_.contains(part.call_id) ? kCallEnded : kNotBegun));
    }
    Assembly& assembly = call->second;
    // The first finished part settles an oversized call, whatever its byte count; any other part
    // of it then finds the id in ended_ and fails.
    if (assembly.oversized) {
        released = end_call(part.call_id, now);
        return PartOutcome{BodyOversized{}};
    }
    const auto reading = assembly.reading.find(part.offset);
    if (reading == assembly.reading.end() || part.total != assembly.total) {
        // Already ended, so it is not ended again: that would renew the time in ended_ and delay
        // the forgetting of the id.
        if (assembly.ended) {
            return base::fail(std::string(kCallEnded));
        }
        return refuse(part.call_id, std::string(kNotBegun), now, released);
    }
    // Taken before the erase, which invalidates `reading`. The erase in turn comes before any
    // refusal below, because end_call keeps the buffer while `reading` has entries and would
    // otherwise wait for this very part.
    const std::uint64_t size = reading->second - reading->first;
    assembly.reading.erase(reading);
    if (assembly.ended) {
        // If two parts were being read when the call ended, the first to finish leaves the buffer
        // alone and the second releases it.
        if (assembly.reading.empty()) {
            released = release(call);
        }
        return base::fail(std::string(kCallEnded));
    }
    if (received != size) {
        return refuse(part.call_id, std::string(kShortPart), now, released);
    }
    if (base::Bytes::Backing* backing = assembly.body.backing()) {
        if (auto stored = backing->store(part.offset); !stored) {
            return refuse(part.call_id, std::move(stored.error().message), now, released);
        }
    }
    assembly.received += size;
    assembly.last_part = now;
    // Parts never overlap and never leave the total, so a full count means every byte is there.
    if (assembly.received == assembly.total) {
        BodyComplete complete{release(call)};
        // Remembering a completed id makes a late or repeated part fail as ended instead of
        // starting a new call. `assembly` is already gone here, so the id comes from `part`.
        ended_.insert_or_assign(part.call_id, now);
        return PartOutcome{std::move(complete)};
    }
    return PartOutcome{BodyIncomplete{}};
}

void PartAssembler::end_calls_of(const void* view, std::uint64_t document) {
    std::vector<base::Bytes> released;
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // The ids are copied out first because end_call may erase entries, which would break a loop
    // over calls_.
    std::vector<std::string> gone;
    for (const auto& [call_id, assembly] : calls_) {
        if (assembly.owner.view == view && assembly.owner.document != document && !assembly.ended) {
            gone.push_back(call_id);
        }
    }
    for (const std::string& call_id : gone) {
        released.push_back(end_call(call_id, now));
    }
}

void PartAssembler::expire(Clock::time_point now) {
    std::vector<base::Bytes> released;
    std::lock_guard lock(mutex_);
    for (auto call = calls_.begin(); call != calls_.end();) {
        const Assembly& assembly = call->second;
        // A part being read keeps its call alive however old it is, since the reader is still
        // writing into the buffer.
        if (!assembly.ended && assembly.reading.empty() && now - assembly.last_part >= expiry_) {
            // The id and the next iterator are both taken before release() erases the entry that
            // holds them.
            ended_.insert_or_assign(call->first, now);
            const auto next = std::next(call);
            released.push_back(release(call));
            call = next;
        } else {
            ++call;
        }
    }
    // Ids ended in the loop above carry `now`, so with a positive expiry they survive this sweep.
    // At two minutes, a call silent since 0:00 and ended at 2:00 is forgotten from 4:00 on.
    std::erase_if(ended_, [&](const auto& entry) { return now - entry.second >= expiry_; });
}

std::size_t PartAssembler::calls_in_progress() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

}  // namespace kestrune::bridge
