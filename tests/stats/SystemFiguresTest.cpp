// The system's sources of the More figures page: the adapter table and the
// disk counters from the network and performance-data libraries beside this
// program (stand-ins with fixed counters, different in every place), the
// processor and program readings from calls of the test's own that play a
// machine with processor groups and a process list it chose.
#include "SystemFigures.h"

#include <gtest/gtest.h>

#include <winternl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Process {
    uint64_t id;
    int64_t created, kernel, user;
    std::wstring name;
};

// What the test's calls answer.
struct Machine {
    std::vector<std::vector<CpuUsage::ProcessorRecord>> groups;
    std::vector<Process> processes;
} machine;

constexpr ULONG processorClass = 8, processClass = 5;
constexpr LONG lengthMismatch = static_cast<LONG>(0xC0000004), invalid = static_cast<LONG>(0xC000000D);

LONG records(WORD group, void* buffer, ULONG length, ULONG* returned) {
    if (group >= machine.groups.size()) return invalid;
    const auto& list = machine.groups[group];
    const ULONG bytes = static_cast<ULONG>(list.size() * sizeof(CpuUsage::ProcessorRecord));
    if (returned) *returned = bytes;
    if (length < bytes) return lengthMismatch;
    std::memcpy(buffer, list.data(), bytes);
    return 0;
}

// The process records one after another, each name right behind its record.
LONG processList(void* buffer, ULONG length, ULONG* returned) {
    std::vector<BYTE> out;
    std::vector<size_t> starts;
    for (const Process& p : machine.processes) {
        starts.push_back(out.size());
        const size_t nameBytes = p.name.size() * sizeof(wchar_t);
        out.resize(out.size() + ((sizeof(SYSTEM_PROCESS_INFORMATION) + nameBytes + 7) & ~size_t{7}));
    }
    if (returned) *returned = static_cast<ULONG>(out.size());
    if (length < out.size()) return lengthMismatch;
    BYTE* base = static_cast<BYTE*>(buffer);
    std::memset(base, 0, out.size());
    for (size_t i = 0; i < machine.processes.size(); ++i) {
        const Process& p = machine.processes[i];
        auto* r = reinterpret_cast<SYSTEM_PROCESS_INFORMATION*>(base + starts[i]);
        r->NextEntryOffset = i + 1 < starts.size() ? static_cast<ULONG>(starts[i + 1] - starts[i]) : 0;
        r->UniqueProcessId = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(p.id));
        r->CreateTime.QuadPart = p.created;
        r->KernelTime.QuadPart = p.kernel;
        r->UserTime.QuadPart = p.user;
        auto* name = reinterpret_cast<wchar_t*>(base + starts[i] + sizeof(SYSTEM_PROCESS_INFORMATION));
        std::memcpy(name, p.name.data(), p.name.size() * sizeof(wchar_t));
        r->ImageName.Buffer = p.name.empty() ? nullptr : name;
        r->ImageName.Length = static_cast<USHORT>(p.name.size() * sizeof(wchar_t));
        r->ImageName.MaximumLength = r->ImageName.Length;
    }
    return 0;
}

LONG NTAPI query(ULONG what, void* buffer, ULONG length, ULONG* returned) {
    if (what == processorClass) return records(0, buffer, length, returned);  // the caller's group
    if (what == processClass) return processList(buffer, length, returned);
    return invalid;
}

LONG NTAPI queryEx(ULONG what, void* input, ULONG inputLength, void* buffer, ULONG length, ULONG* returned) {
    if (what != processorClass || inputLength != sizeof(WORD)) return invalid;
    return records(*static_cast<WORD*>(input), buffer, length, returned);
}

WORD WINAPI groupCount() { return static_cast<WORD>(machine.groups.size()); }

DWORD WINAPI processorCount(WORD group) {
    if (group == ALL_PROCESSOR_GROUPS) {
        DWORD all = 0;
        for (const auto& g : machine.groups) all += static_cast<DWORD>(g.size());
        return all;
    }
    return group < machine.groups.size() ? static_cast<DWORD>(machine.groups[group].size()) : 0;
}

// A processor record whose three times tell its group and place apart.
CpuUsage::ProcessorRecord record(int64_t group, int64_t index) {
    const int64_t n = group * 1000 + index;
    return CpuUsage::ProcessorRecord{n * 10 + 1, n * 10 + 2, n * 10 + 3, 0, 0, 0, 0};
}

std::unique_ptr<FigureSources> playedMachine() {
    SystemCalls calls;
    calls.query = query;
    calls.queryEx = queryEx;
    calls.groupCount = groupCount;
    calls.processorCount = processorCount;
    return makeSystemFigureSources(calls);
}

}  // namespace

TEST(SystemFigures, AdaptersThatCountWithTheirReceivedAndSentBytes) {
    // The stand-in's table: Ethernet and a mobile-broadband modem count; a
    // loopback, a filter over the Ethernet adapter and a Wi-Fi adapter that
    // is down do not.
    auto sources = makeSystemFigureSources(systemCalls());
    std::vector<AdapterCounters> adapters;
    ASSERT_TRUE(sources->adapters(adapters));
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].id, 0x0006000001000000ull);
    EXPECT_EQ(adapters[0].received, 1'000'000u);
    EXPECT_EQ(adapters[0].sent, 30'000u);
    EXPECT_EQ(adapters[1].id, 0x00F4000002000000ull);
    EXPECT_EQ(adapters[1].received, 5'000u);
    EXPECT_EQ(adapters[1].sent, 700u);
}

TEST(SystemFigures, DiskCountersAreTheBytesReadAndWritten) {
    // The stand-in also has the operation counters (120 reads, 60 writes).
    auto sources = makeSystemFigureSources(systemCalls());
    uint64_t read = 0, written = 0;
    ASSERT_TRUE(sources->diskBytes(read, written));
    EXPECT_EQ(read, 104'857'600u);
    EXPECT_EQ(written, 52'428'800u);
}

TEST(SystemFigures, EveryProcessorGroupInOrder) {
    struct {
        const char* what;
        std::vector<size_t> groups;  // processors in each
    } cases[] = {
        {"one group", {8}},
        {"two groups, 72 processors", {36, 36}},
        {"three unequal groups", {64, 64, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine = Machine{};
        std::vector<CpuTimes> expected;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            machine.groups.emplace_back();
            for (size_t i = 0; i < c.groups[g]; ++i) {
                machine.groups[g].push_back(record(static_cast<int64_t>(g), static_cast<int64_t>(i)));
                const auto& r = machine.groups[g].back();
                expected.push_back({r.idleTime, r.kernelTime, r.userTime});
            }
        }
        auto sources = playedMachine();
        std::vector<CpuTimes> times;
        ASSERT_TRUE(sources->processorTimes(times));
        ASSERT_EQ(times.size(), expected.size());
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(times[i].idle, expected[i].idle) << i;
            EXPECT_EQ(times[i].kernel, expected[i].kernel) << i;
            EXPECT_EQ(times[i].user, expected[i].user) << i;
        }
        size_t all = 0;
        for (size_t n : c.groups) all += n;
        EXPECT_EQ(sources->processorCount(), all);
    }
}

TEST(SystemFigures, ProgramsWithKernelAndUserTimeAndNoIdleProcess) {
    machine = Machine{};
    machine.groups = {{record(0, 0)}};
    machine.processes = {
        {0, 0, 900'000'000, 0, L""},                          // the processors' idle time
        {4, 10, 70'000, 0, L"System"},                         // kernel time only
        {1200, 20, 3'000, 40'000, L"game.exe"},                // both
        {1300, 30, 0, 5'000, L"tab\there.exe"},                // user time only, an odd name
        {1400, 40, 1, 1, L""},                                 // no name
    };
    auto sources = playedMachine();
    std::vector<ProgramTimes> programs;
    ASSERT_TRUE(sources->programs(programs));
    ASSERT_EQ(programs.size(), 4u);
    const ProgramTimes expected[] = {
        {4, 10, 70'000, L"System"},
        {1200, 20, 43'000, L"game.exe"},
        {1300, 30, 5'000, L"tab?here.exe"},
        {1400, 40, 2, L"?"},
    };
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(programs[i].id, expected[i].id);
        EXPECT_EQ(programs[i].created, expected[i].created);
        EXPECT_EQ(programs[i].time, expected[i].time);
        EXPECT_EQ(programs[i].name, expected[i].name);
    }

    // A list larger than the first buffer is asked again with room for it.
    machine.processes.clear();
    for (uint64_t id = 4; id < 4 + 4 * 3000; id += 4)
        machine.processes.push_back({id, 1, 10, 10, L"a program with a long name of its own.exe"});
    ASSERT_TRUE(sources->programs(programs));
    EXPECT_EQ(programs.size(), 3000u);
}

TEST(SystemFigures, ThisMachinesOwnProgramsIncludeThisOne) {
    auto sources = makeSystemFigureSources(systemCalls());
    std::vector<ProgramTimes> programs;
    ASSERT_TRUE(sources->programs(programs));
    const uint64_t self = GetCurrentProcessId();
    bool found = false;
    for (const ProgramTimes& p : programs) {
        EXPECT_NE(p.id, 0u) << "the idle process is no program";
        found = found || p.id == self;
    }
    EXPECT_TRUE(found);
    std::vector<CpuTimes> times;
    ASSERT_TRUE(sources->processorTimes(times));
    EXPECT_EQ(times.size(), GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    EXPECT_EQ(sources->processorCount(), GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}
