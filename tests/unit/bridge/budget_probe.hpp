#pragma once
// What the calls in flight leave of an assembler's budget, found the way the transport would find it: by
// asking for new calls and seeing which totals are admitted. A total over the body limit is never buffered,
// so a free share beyond 1 GiB is found one call of at most 1 GiB at a time. Every probing call is ended
// (a short read of its first part) before the answer is given, so the assembler is left as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "base/command_error.hpp"
#include "bridge/part_assembler.hpp"
#include "bridge/raw_input.hpp"

namespace kestrune::bridge {

inline std::uint64_t free_budget(PartAssembler& assembler) {
    static const int probe_view = 0;
    static std::uint64_t probes = 0;
    const auto now = PartAssembler::Clock::now();
    const Admission admitted = [] { return base::Result<void>{}; };
    const CallOwner owner{&probe_view, 1};
    const auto begin = [&](std::uint64_t total) -> std::optional<PartId> {
        PartId part{"budget-probe-" + std::to_string(++probes), 0, total};
        if (!assembler.begin_part(part, 1, now, admitted, {}, owner)) {
            return std::nullopt;
        }
        return part;
    };
    const auto end = [&](const PartId& part) { (void)assembler.finish_part(part, 0, now); };

    std::vector<PartId> held;
    std::uint64_t free = 0;
    for (;;) {
        // The largest total of one call that fits now.
        std::uint64_t low = 0;
        std::uint64_t high = kMaxBodySize;
        while (low < high) {
            const std::uint64_t middle = low + (high - low + 1) / 2;
            if (auto part = begin(middle)) {
                end(*part);
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        if (low == 0) {
            break;
        }
        free += low;
        if (low < kMaxBodySize) {
            break;
        }
        if (auto part = begin(low)) {
            held.push_back(*part);  // keep its share taken while the rest is looked for
        } else {
            break;
        }
    }
    for (const PartId& part : held) {
        end(part);
    }
    return free;
}

}  // namespace kestrune::bridge
