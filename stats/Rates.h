#pragma once
// The arithmetic behind the second statistics page: counters into rates,
// processor times into shares, and the texts the page prints. Plain
// functions, the same on every machine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// "0 B/s", "512 B/s", "1.5 KB/s", "15 KB/s", "2.0 MB/s", "1.1 GB/s": at
// most three digits, one decimal below ten, units of 1024.
std::wstring rateText(uint64_t bytesPerSecond);

// "12:05:09" under a day, "3 d 04:05:09" from one on.
std::wstring uptimeText(uint64_t milliseconds);

// A program's processor time (kernel and user, 100 ns) at one reading.
struct ProgramTimes {
    uint64_t id = 0;        // process id
    int64_t created = 0;    // creation time: a reused id is another program
    uint64_t time = 0;
    std::wstring name;
};

struct BusyProgram {
    std::wstring name;
    int32_t tenths = 0;  // percent of the whole machine, in tenths
    bool operator==(const BusyProgram&) const = default;
};

constexpr size_t busiestCount = 3;

// The programs that used the most processor time between the readings, as
// a share of all processors' time, busiest first, ties by name; only those
// that used some. A program that started between the readings counts
// from zero; one that ended counts not at all.
size_t busiestPrograms(const std::vector<ProgramTimes>& before, const std::vector<ProgramTimes>& after,
                       uint64_t elapsedMs, uint32_t processors, std::array<BusyProgram, busiestCount>& out);

// A program name as the page can show it: control characters as '?', at
// most maxNameLength characters (an ellipsis marks a cut), "?" for none.
constexpr size_t maxNameLength = 40;
std::wstring programName(const wchar_t* text, size_t length);

// "12.5 %" from tenths.
std::wstring shareText(int32_t tenths);

// The loads of many processors as at most maxColumns columns: the mean of
// each run of ceil(n / maxColumns) neighbours, the last run possibly
// shorter.
std::vector<int32_t> groupedLoads(const std::vector<int32_t>& loads, size_t maxColumns);
// How many processors one column stands for.
size_t groupSize(size_t processors, size_t maxColumns);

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
