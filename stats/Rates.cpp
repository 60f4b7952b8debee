#include "Rates.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <numeric>

std::optional<uint64_t> counterDelta(uint64_t before, uint64_t after) {
    if (after < before) return std::nullopt;
    return after - before;
}

uint64_t perSecond(uint64_t amount, uint64_t elapsedMs) {
    if (elapsedMs == 0) return 0;
    // amount * 1000 could overflow for a counter that jumped: divide first.
    return amount / elapsedMs * 1000 + amount % elapsedMs * 1000 / elapsedMs;
}

namespace {

// A rate of one direction, or nothing when the counter cannot be trusted.
std::optional<uint64_t> directionRate(uint64_t before, uint64_t after, uint64_t elapsedMs) {
    std::optional<uint64_t> delta = counterDelta(before, after);
    if (!delta) return std::nullopt;
    uint64_t rate = perSecond(*delta, elapsedMs);
    if (rate > implausibleRate) return std::nullopt;
    return rate;
}

}  // namespace

Throughput adapterRates(const std::vector<AdapterCounters>& before, const std::vector<AdapterCounters>& after,
                        uint64_t elapsedMs) {
    Throughput total;
    if (elapsedMs == 0) return total;
    for (const AdapterCounters& now : after) {
        auto was = std::find_if(before.begin(), before.end(), [&](const AdapterCounters& a) { return a.id == now.id; });
        if (was == before.end()) continue;  // new: its counters start here
        if (auto r = directionRate(was->received, now.received, elapsedMs)) total.receive += *r;
        if (auto s = directionRate(was->sent, now.sent, elapsedMs)) total.send += *s;
    }
    return total;
}

std::wstring rateText(uint64_t bytesPerSecond) {
    static const wchar_t* const units[] = {L"KB/s", L"MB/s", L"GB/s", L"TB/s", L"PB/s", L"EB/s"};
    wchar_t text[32];
    if (bytesPerSecond < 1000) {
        std::swprintf(text, 32, L"%u B/s", static_cast<unsigned>(bytesPerSecond));
        return text;
    }
    double unit = 1024.0;
    for (size_t k = 0; k < std::size(units); ++k, unit *= 1024.0) {
        const double value = static_cast<double>(bytesPerSecond) / unit;
        const long long tenths = std::llround(value * 10.0);
        if (tenths < 100) {
            std::swprintf(text, 32, L"%lld.%lld %ls", tenths / 10, tenths % 10, units[k]);
            return text;
        }
        const long long whole = std::llround(value);
        if (whole < 1000 || k + 1 == std::size(units)) {
            std::swprintf(text, 32, L"%lld %ls", whole, units[k]);
            return text;
        }
    }
    return L"";
}

std::wstring uptimeText(uint64_t milliseconds) {
    const uint64_t seconds = milliseconds / 1000;
    const uint64_t days = seconds / 86400;
    const unsigned hours = static_cast<unsigned>(seconds / 3600 % 24);
    const unsigned minutes = static_cast<unsigned>(seconds / 60 % 60);
    const unsigned secs = static_cast<unsigned>(seconds % 60);
    wchar_t text[48];
    if (days == 0)
        std::swprintf(text, 48, L"%u:%02u:%02u", hours, minutes, secs);
    else
        std::swprintf(text, 48, L"%llu d %02u:%02u:%02u", static_cast<unsigned long long>(days), hours, minutes,
                      secs);
    return text;
}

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

std::wstring programName(const wchar_t* text, size_t length) {
    if (!text || length == 0) return L"?";
    std::wstring name;
    const size_t shown = std::min(length, maxNameLength);
    name.reserve(shown + 1);
    for (size_t i = 0; i < shown; ++i) name += text[i] < 0x20 || text[i] == 0x7F ? L'?' : text[i];
    if (length > maxNameLength) name.back() = L'\x2026';
    return name;
}

std::wstring shareText(int32_t tenths) {
    if (tenths < 0) tenths = 0;
    wchar_t text[24];
    std::swprintf(text, 24, L"%d.%d %%", tenths / 10, tenths % 10);
    return text;
}

size_t groupSize(size_t processors, size_t maxColumns) {
    if (maxColumns == 0 || processors <= maxColumns) return 1;
    return (processors + maxColumns - 1) / maxColumns;
}

std::vector<int32_t> groupedLoads(const std::vector<int32_t>& loads, size_t maxColumns) {
    const size_t group = groupSize(loads.size(), maxColumns);
    if (group == 1) return loads;
    std::vector<int32_t> columns;
    columns.reserve((loads.size() + group - 1) / group);
    for (size_t start = 0; start < loads.size(); start += group) {
        const size_t end = std::min(start + group, loads.size());
        int64_t sum = 0;
        for (size_t i = start; i < end; ++i) sum += loads[i];
        columns.push_back(static_cast<int32_t>(sum / static_cast<int64_t>(end - start)));
    }
    return columns;
}

uint64_t graphScale(const uint64_t* values, size_t count) {
    uint64_t top = 0;
    for (size_t i = 0; i < count; ++i) top = std::max(top, values[i]);
    if (top <= 1024) return 1024;
    for (uint64_t power = 1; power <= UINT64_MAX / 10; power *= 10)
        for (uint64_t step : {1, 2, 5})
            if (step * power >= top) return step * power;
    return top;
}

int32_t columnHeight(uint64_t value, uint64_t scale, int32_t height) {
    if (value == 0 || scale == 0 || height <= 0) return 0;
    if (value >= scale) return height;
    const double exact = static_cast<double>(value) * height / static_cast<double>(scale);
    return std::clamp(static_cast<int32_t>(exact), 1, height);
}

bool countedAdapter(uint32_t type, uint32_t operStatus, bool hardware, bool filter) {
    constexpr uint32_t ethernet = 6, wifi = 71, mobileBroadbandGsm = 243, mobileBroadbandCdma = 244;
    constexpr uint32_t up = 1;
    if (operStatus != up || !hardware || filter) return false;
    return type == ethernet || type == wifi || type == mobileBroadbandGsm || type == mobileBroadbandCdma;
}
