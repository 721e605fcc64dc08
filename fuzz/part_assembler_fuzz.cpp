// The part assembler driven by a sequence of part operations on a few calls: it never hands out a span
// outside the call's buffer (every span is filled in full under ASan), a completed body holds exactly the
// bytes its parts carried, a call is answered (complete or oversized) at most once, an answered call takes
// no more parts, the calls in flight never hold more than the budget, and once every call is ended (its
// document went away) or expired it holds nothing. Each call belongs to a web view of its own.
//
// Input: a sequence of operations, each one opcode byte followed by its operands.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <variant>

#include "bridge/part_assembler.hpp"
#include "bridge/raw_input.hpp"
#include "fuzz/fuzz_input.hpp"
#include "tests/unit/bridge/budget_probe.hpp"

namespace {

using namespace kestrune::bridge;
namespace base = kestrune::base;
namespace fuzz = kestrune::fuzz;
using Clock = PartAssembler::Clock;

constexpr std::uint64_t kSmallTotals = 4096;  // buffered totals stay small so a run never allocates much
constexpr std::uint64_t kBudget = 6000;       // so that two calls in flight can already exceed it

// The byte every part writes at position `at` of call `call`, so a completed body can be checked.
std::uint8_t byte_at(std::size_t call, std::uint64_t at) {
    return static_cast<std::uint8_t>(at * 31 + call * 7 + 1);
}

std::string call_name(std::size_t call) {
    return call == 3 ? std::string() : "call-" + std::to_string(call);  // call 3 names no call
}

// A declared total: mostly small, sometimes just over the 1 GiB limit (never buffered).
std::uint64_t total_of(fuzz::Reader& in) {
    const std::uint64_t raw = in.number(2);
    return (raw & 0x8000) ? kMaxBodySize + 1 + (raw & 0x7fff) : raw % kSmallTotals;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    PartAssembler assembler(std::chrono::seconds(10), kBudget);
    Clock::time_point now{};
    std::map<std::size_t, Clock::time_point> answered;              // call → when it was answered
    std::map<std::pair<std::size_t, std::uint64_t>, PartId> begun;  // (call, offset) → the part as begun
    std::map<std::pair<std::size_t, std::uint64_t>, std::uint64_t> begun_size;
    std::set<std::size_t> oversized_calls;  // calls begun with a total over the limit
    const std::array<int, 4> views{};       // each call's web view; its first document is 1
    // An answered id stays refused until the assembler forgets it, one expiry after the answer.
    const auto recently_answered = [&](std::size_t call) {
        const auto at = answered.find(call);
        return at != answered.end() && now - at->second < std::chrono::seconds(10);
    };

    int operations = 0;
    while (!in.empty() && ++operations < 256) {
        const std::uint8_t op = in.byte();
        const std::size_t call = op % 4;
        PartId part{call_name(call), 0, 0};
        switch ((op >> 2) % 6) {
            case 0:
            case 1: {  // begin a part and fill it
                part.total = total_of(in);
                part.offset = in.number(2) % (kSmallTotals + 8);
                const std::uint64_t part_size = in.number(2) % (kSmallTotals + 8);
                const auto span = assembler.begin_part(
                    part, part_size, now,
                    [op]() -> base::Result<void> {
                        if (op & 0x40) {
                            return base::fail("not admitted");
                        }
                        return {};
                    },
                    {}, CallOwner{&views[call], 1});
                if (!span) {
                    break;
                }
                fuzz::expect(!recently_answered(call), "an answered call takes no more parts");
                const bool oversized = part.total > kMaxBodySize;
                if (oversized) {
                    oversized_calls.insert(call);
                }
                fuzz::expect(span->size() == (oversized ? 0 : part_size), "a span has the part's size");
                for (std::uint64_t i = 0; i < span->size(); ++i) {
                    (*span)[i] = byte_at(call, part.offset + i);
                }
                begun[{call, part.offset}] = part;
                begun_size[{call, part.offset}] = part_size;
                break;
            }
            case 2:
            case 3: {  // finish a part, read in full or short
                part.total = total_of(in);
                part.offset = in.number(2) % (kSmallTotals + 8);
                const auto was_begun = begun_size.find({call, part.offset});
                std::uint64_t received = in.number(2) % (kSmallTotals + 8);
                if (was_begun != begun_size.end() && (op & 0x80)) {
                    part.total = begun.at({call, part.offset}).total;
                    received = was_begun->second;  // a full read of a part that was begun
                }
                const auto outcome = assembler.finish_part(part, received, now);
                if (!outcome) {
                    break;
                }
                if (std::holds_alternative<BodyIncomplete>(*outcome)) {
                    fuzz::expect(!recently_answered(call), "an answered call takes no more parts");
                    break;
                }
                fuzz::expect(!recently_answered(call), "a call is answered at most once");
                answered[call] = now;
                if (const auto* complete = std::get_if<BodyComplete>(&*outcome)) {
                    fuzz::expect(complete->body.size() == part.total,
                                 "a complete body has its declared size");
                    for (std::uint64_t i = 0; i < complete->body.size(); ++i) {
                        fuzz::expect(complete->body.data()[i] == byte_at(call, i),
                                     "a complete body holds the bytes its parts carried");
                    }
                } else {
                    fuzz::expect(oversized_calls.contains(call),
                                 "only a call with a total over the limit is oversized");
                }
                oversized_calls.erase(call);
                break;
            }
            case 4:  // the call's document goes away
                assembler.end_calls_of(&views[call], 2);
                break;
            case 5:
                now += std::chrono::seconds(in.byte() % 16);
                assembler.expire(now);
                break;
        }
        fuzz::expect(assembler.calls_in_progress() <= 4, "no more calls than were named");
    }

    // Parts still being read keep their call; finishing them (as a failed read) and ending every call must
    // leave nothing held.
    for (const auto& [key, part] : begun) {
        (void)assembler.finish_part(part, 0, now);
    }
    for (std::size_t call = 0; call < 4; ++call) {
        assembler.end_calls_of(&views[call], 2);
    }
    fuzz::expect(assembler.calls_in_progress() == 0, "nothing is held once every call has ended");
    fuzz::expect(free_budget(assembler) == kBudget, "the whole budget is free once every call has ended");
    return 0;
}
