#include "ProgramShares.h"

#include "Rates.h"

#include <algorithm>
#include <numeric>
#include <optional>

size_t busiestPrograms(const std::vector<ProgramTimes>& before, const std::vector<ProgramTimes>& after,
                       uint64_t elapsedMs, uint32_t processors, std::array<BusyProgram, busiestCount>& out) {
    for (BusyProgram& p : out) p = BusyProgram{};
    if (elapsedMs == 0 || processors == 0) return 0;

    // Earlier readings by id, for a lookup per program.
    std::vector<size_t> order(before.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before[a].id < before[b].id; });

    struct Used {
        uint64_t time;
        const ProgramTimes* program;
    };
    std::array<Used, busiestCount> top{};
    size_t count = 0;
    auto busier = [](const Used& a, const Used& b) {
        if (a.time != b.time) return a.time > b.time;
        if (a.program->name != b.program->name) return a.program->name < b.program->name;
        return a.program->id < b.program->id;
    };
    for (const ProgramTimes& now : after) {
        uint64_t used = now.time;
        auto it = std::lower_bound(order.begin(), order.end(), now.id,
                                   [&](size_t i, uint64_t id) { return before[i].id < id; });
        if (it != order.end() && before[*it].id == now.id && before[*it].created == now.created) {
            std::optional<uint64_t> delta = counterDelta(before[*it].time, now.time);
            used = delta ? *delta : 0;
        } else if (it != order.end() && before[*it].id == now.id) {
            used = now.time;  // the id was reused: another program, from its start
        }
        if (used == 0) continue;
        Used candidate{used, &now};
        size_t at = 0;
        if (count < busiestCount)
            at = count++;
        else if (busier(candidate, top[busiestCount - 1]))
            at = busiestCount - 1;
        else
            continue;
        // Into its place among the few kept.
        for (; at > 0 && busier(candidate, top[at - 1]); --at) top[at] = top[at - 1];
        top[at] = candidate;
    }
    // A share of all processors' time: elapsed ms are 10,000 units of 100 ns.
    const uint64_t whole = elapsedMs * 10 * processors;  // 100 ns units per tenth of a percent
    for (size_t i = 0; i < count; ++i) {
        uint64_t tenths = top[i].time / whole;
        out[i].name = top[i].program->name;
        out[i].tenths = static_cast<int32_t>(std::min<uint64_t>(tenths, 1000));
    }
    return count;
}
