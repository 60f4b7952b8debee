// The running system's sources of the More figures page's readings.
// The network headers go before windows.h.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <pdh.h>
#include <pdhmsg.h>
#include <winternl.h>

#include "SystemFigures.h"

#include "MoreFiguresText.h"
#include "ScopedWin.h"

#include <memory>

namespace {

constexpr ULONG processorPerformanceClass = 8;
constexpr ULONG processClass = 5;
constexpr LONG lengthMismatch = static_cast<LONG>(0xC0000004);
constexpr ULONG maxProcessBuffer = 64u << 20;
// Where the system has no disk counters, looking again now and then costs little.
constexpr uint64_t diskRetryMs = 60'000;

void freeTable(MIB_IF_TABLE2* table) { FreeMibTable(table); }
using IfTable = Tiravo::UniqueResource<Tiravo::NullIsEmpty<MIB_IF_TABLE2*, freeTable>>;
void closeQuery(PDH_HQUERY query) { PdhCloseQuery(query); }
using PdhQuery = Tiravo::UniqueResource<Tiravo::NullIsEmpty<PDH_HQUERY, closeQuery>>;

class SystemFigures final : public FigureSources {
public:
    explicit SystemFigures(const SystemCalls& calls) : calls(calls) {}

    uint64_t tickMs() override { return GetTickCount64(); }

    bool processorTimes(std::vector<CpuTimes>& out) override {
        out.clear();
        if (!calls.query) return false;
        const WORD groups = calls.groupCount ? calls.groupCount() : 1;
        if (groups <= 1) return readGroup(nullptr, out);
        // Past 64 processors each group is asked on its own.
        if (!calls.queryEx) return false;
        for (WORD g = 0; g < groups; ++g)
            if (!readGroup(&g, out)) return false;
        return true;
    }

    bool adapters(std::vector<AdapterCounters>& out) override {
        out.clear();
        IfTable table;
        if (GetIfTable2(table.put()) != NO_ERROR || !table) return false;
        for (ULONG i = 0; i < table.get()->NumEntries; ++i) {
            const MIB_IF_ROW2& row = table.get()->Table[i];
            if (!countedAdapter(row.Type, static_cast<uint32_t>(row.OperStatus),
                                row.InterfaceAndOperStatusFlags.HardwareInterface,
                                row.InterfaceAndOperStatusFlags.FilterInterface))
                continue;
            out.push_back({row.InterfaceLuid.Value, row.InOctets, row.OutOctets});
        }
        return true;
    }

    bool diskBytes(uint64_t& read, uint64_t& written) override {
        if (!disks && (triedDisks && GetTickCount64() - triedAt < diskRetryMs)) return false;
        if (!disks && !openDisks()) return false;
        PDH_RAW_COUNTER r{}, w{};
        if (PdhCollectQueryData(disks.get()) != ERROR_SUCCESS ||
            PdhGetRawCounterValue(readCounter, nullptr, &r) != ERROR_SUCCESS ||
            PdhGetRawCounterValue(writeCounter, nullptr, &w) != ERROR_SUCCESS || r.CStatus > PDH_CSTATUS_NEW_DATA ||
            w.CStatus > PDH_CSTATUS_NEW_DATA || r.FirstValue < 0 || w.FirstValue < 0)
            return false;
        // The raw values of these counters are the bytes so far.
        read = static_cast<uint64_t>(r.FirstValue);
        written = static_cast<uint64_t>(w.FirstValue);
        return true;
    }

    bool programs(std::vector<ProgramTimes>& out) override {
        out.clear();
        if (!calls.query) return false;
        ULONG returned = 0;
        LONG status = 0;
        for (;;) {
            status = calls.query(processClass, processBuffer.get(), processBufferSize, &returned);
            if (status != lengthMismatch || processBufferSize >= maxProcessBuffer) break;
            // Room for what it needs now and some more programs.
            processBufferSize = std::max<ULONG>(processBufferSize * 2, returned + 16384);
            processBuffer = std::make_unique<BYTE[]>(processBufferSize);
        }
        if (status != 0) return false;
        const BYTE* at = processBuffer.get();
        const BYTE* end = at + std::min(returned, processBufferSize);
        while (at + sizeof(SYSTEM_PROCESS_INFORMATION) <= end) {
            const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(at);
            const uint64_t id = reinterpret_cast<uintptr_t>(p->UniqueProcessId);
            // Process 0 is the processors' idle time, not a program.
            if (id != 0) {
                ProgramTimes t;
                t.id = id;
                t.created = p->CreateTime.QuadPart;
                t.time = static_cast<uint64_t>(p->KernelTime.QuadPart) + static_cast<uint64_t>(p->UserTime.QuadPart);
                const wchar_t* name = p->ImageName.Buffer;
                size_t length = p->ImageName.Length / sizeof(wchar_t);
                // A name outside the buffer is not read.
                if (name && (reinterpret_cast<const BYTE*>(name) < processBuffer.get() ||
                             reinterpret_cast<const BYTE*>(name + length) > end))
                    name = nullptr;
                t.name = programName(name, name ? length : 0);
                out.push_back(std::move(t));
            }
            if (p->NextEntryOffset == 0) break;
            at += p->NextEntryOffset;
        }
        return true;
    }

    uint32_t processorCount() override {
        return calls.processorCount ? calls.processorCount(ALL_PROCESSOR_GROUPS) : 0;
    }

private:
    // The records of one group (or of the caller's group, with none) after those in out.
    bool readGroup(WORD* group, std::vector<CpuTimes>& out) {
        const DWORD count = calls.processorCount ? calls.processorCount(group ? *group : ALL_PROCESSOR_GROUPS) : 0;
        const ULONG needed = static_cast<ULONG>(std::max<DWORD>(count, 1) * sizeof(CpuUsage::ProcessorRecord));
        if (recordBytes < needed) {
            records = std::make_unique<CpuUsage::ProcessorRecord[]>(needed / sizeof(CpuUsage::ProcessorRecord));
            recordBytes = needed;
        }
        ULONG returned = 0;
        LONG status = group ? calls.queryEx(processorPerformanceClass, group, sizeof(WORD), records.get(),
                                            recordBytes, &returned)
                            : calls.query(processorPerformanceClass, records.get(), recordBytes, &returned);
        if (status != 0) return false;
        const size_t n = std::min(returned, recordBytes) / sizeof(CpuUsage::ProcessorRecord);
        for (size_t i = 0; i < n; ++i) out.push_back({records[i].idleTime, records[i].kernelTime, records[i].userTime});
        return n > 0;
    }

    bool openDisks() {
        triedDisks = true;
        triedAt = GetTickCount64();
        PdhQuery q;
        if (PdhOpenQueryW(nullptr, 0, q.put()) != ERROR_SUCCESS) return false;
        // English names: the localised ones differ by the system's language.
        if (PdhAddEnglishCounterW(q.get(), L"\\PhysicalDisk(_Total)\\Disk Read Bytes/sec", 0, &readCounter) !=
                ERROR_SUCCESS ||
            PdhAddEnglishCounterW(q.get(), L"\\PhysicalDisk(_Total)\\Disk Write Bytes/sec", 0, &writeCounter) !=
                ERROR_SUCCESS)
            return false;
        disks = std::move(q);
        return true;
    }

    const SystemCalls calls;
    std::unique_ptr<CpuUsage::ProcessorRecord[]> records;
    ULONG recordBytes = 0;
    std::unique_ptr<BYTE[]> processBuffer = std::make_unique<BYTE[]>(256 * 1024);
    ULONG processBufferSize = 256 * 1024;
    PdhQuery disks;
    PDH_HCOUNTER readCounter = nullptr, writeCounter = nullptr;
    bool triedDisks = false;
    uint64_t triedAt = 0;
};

}  // namespace

SystemCalls systemCalls() {
    SystemCalls calls;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    calls.query = Tiravo::procAddress<decltype(calls.query)>(ntdll, "NtQuerySystemInformation");
    calls.queryEx = Tiravo::procAddress<decltype(calls.queryEx)>(ntdll, "NtQuerySystemInformationEx");
    calls.groupCount = GetActiveProcessorGroupCount;
    calls.processorCount = GetActiveProcessorCount;
    return calls;
}

std::unique_ptr<FigureSources> makeSystemFigureSources(const SystemCalls& calls) {
    return std::make_unique<SystemFigures>(calls);
}

FigureSources& systemFigureSources() {
    static SystemFigures figures(systemCalls());
    return figures;
}
