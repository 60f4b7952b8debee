#pragma once

#include "ProgramShares.h"

#include <array>
#include <cstdint>
#include <vector>

// Columns of the network graphs: one sample a second.
constexpr size_t rateHistoryLength = 150;

// What the More figures page shows, sampled once a second.
struct MoreFigures {
    // Percent busy of each logical processor in the system's order; empty
    // when the system gives no per-processor times.
    std::vector<int32_t> processorLoads;

    // Bytes a second over the counted adapters (countedAdapter), from the
    // second reading on; false while there is none or the list fails.
    bool hasNetwork = false;
    uint64_t receiveRate = 0;
    uint64_t sendRate = 0;
    // Newest first; historyCount of them are samples.
    std::array<uint64_t, rateHistoryLength> receiveHistory{};
    std::array<uint64_t, rateHistoryLength> sendHistory{};
    size_t historyCount = 0;

    // Bytes a second over the physical disks, from the second reading on;
    // false where the system gives no such counters.
    bool hasDisks = false;
    uint64_t readRate = 0;
    uint64_t writeRate = 0;

    // The busiest programs, read only while the page that shows them asks.
    enum class Programs : int32_t { NotWatched, Measuring, Unavailable, Shown };
    Programs programs = Programs::NotWatched;
    size_t programCount = 0;
    std::array<BusyProgram, busiestCount> busiest;

    uint64_t uptimeMs = 0;
    uint64_t samples = 0;  // readings taken
    bool operator==(const MoreFigures&) const = default;
};
