#include "Rates.h"

#include <algorithm>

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
