#pragma once
// Counters into rates for the More figures page: how far a counter moved,
// bytes a second over the adapters that count, and the scale of the rate
// graphs. Plain functions, the same on every machine.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// How far a cumulative counter moved between two readings; nothing when it
// went backwards (a reset, or a counter that started over).
std::optional<uint64_t> counterDelta(uint64_t before, uint64_t after);

// An amount over milliseconds as an amount a second; 0 when no time passed.
uint64_t perSecond(uint64_t amount, uint64_t elapsedMs);

// Beyond this many bytes a second a delta is a counter that jumped (an
// adapter's counters re-read from another source), not traffic.
constexpr uint64_t implausibleRate = 100'000'000'000ull;

// One adapter's two 64-bit byte counters, under its system-wide id.
struct AdapterCounters {
    uint64_t id = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
};

struct Throughput {
    uint64_t receive = 0;
    uint64_t send = 0;
};

// Bytes a second summed over the adapters read both times. An adapter that
// came or went between the readings, or whose counter went backwards or
// jumped implausibly far, adds nothing for that direction.
Throughput adapterRates(const std::vector<AdapterCounters>& before, const std::vector<AdapterCounters>& after,
                        uint64_t elapsedMs);

// The top of a self-scaling graph: the largest value as the next step of
// 1, 2, 5 times a power of ten, at least 1024 (1 KB/s), so an idle adapter
// does not fill it with noise.
uint64_t graphScale(const uint64_t* values, size_t count);
// A value as a column height of a graph of the given height and top;
// at least 1 for any value above 0, at most height.
int32_t columnHeight(uint64_t value, uint64_t scale, int32_t height);

// Whether an adapter's traffic counts: up, hardware and of a kind that
// carries the machine's traffic (Ethernet, Wi-Fi, mobile broadband); never
// loopback, tunnels, or the filter and virtual-switch adapters that repeat
// a hardware adapter's counters.
bool countedAdapter(uint32_t type, uint32_t operStatus, bool hardware, bool filter);
