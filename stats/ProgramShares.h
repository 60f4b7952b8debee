#pragma once
// The busiest programs for the More figures page: each program's processor
// time at two readings into a share of the whole machine. Plain functions,
// the same on every machine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
