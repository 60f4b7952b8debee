#pragma once

#include <cstdint>
#include <memory>

// Where the load sampler reads the time and the processor times: the system
// by default, a test's own source where a test must control them.
class CpuTimeSource {
public:
    virtual ~CpuTimeSource() = default;
    // GetTickCount.
    virtual uint32_t tickCount() = 0;
    // GetSystemTimes, when the system has it: idle, kernel (idle included)
    // and user time in 100 ns units.
    virtual bool hasSystemTimes() = 0;
    virtual void systemTimes(int64_t& idle, int64_t& kernel, int64_t& user) = 0;
    // NtQuerySystemInformation for the per-processor performance records
    // (information class 8), when the system has it; returns the NTSTATUS.
    virtual bool hasProcessorQuery() = 0;
    virtual long queryProcessors(void* buffer, uint32_t length, uint32_t* returnedLength) = 0;
};

// The running system's times, looked up at run time.
CpuTimeSource& systemCpuTimes();

struct CpuTimes {
    int64_t idle = 0;
    int64_t kernel = 0;
    int64_t user = 0;
};

// Percent of the processor time between two readings that was not idle,
// within 0..100; 0 when no time passed.
int32_t busyPercent(const CpuTimes& before, const CpuTimes& after);

// The latest five samples; add gives the mean of those held so far.
class LoadRing {
public:
    int32_t add(int32_t sample);

private:
    static constexpr int size = 5;
    int32_t slots[size] = {};
    int position = 0;
    int count = 0;
};

// Whole-machine processor load, smoothed over the last five samples.
class CpuUsage {
public:
    explicit CpuUsage(CpuTimeSource& source = systemCpuTimes());
    ~CpuUsage();
    CpuUsage(const CpuUsage&) = delete;
    CpuUsage& operator=(const CpuUsage&) = delete;

    // 0..100. Calls less than 201 ms apart give the last figure unsampled.
    uint16_t getUsage();

    // Layout of one per-processor record of information class 8.
    struct ProcessorRecord {
        int64_t idleTime;
        int64_t kernelTime;
        int64_t userTime;
        int64_t dpcTime;
        int64_t interruptTime;
        uint32_t interruptCount;
        uint32_t padding;
    };
    static_assert(sizeof(ProcessorRecord) == 48);

private:
    CpuTimes readTimes();

    CpuTimeSource& source;
    bool useSystemTimes = false;
    bool useProcessorQuery = false;
    std::unique_ptr<ProcessorRecord[]> records;
    uint32_t recordCapacity = 0;  // records allocated

    uint32_t lastSampleTick = 0;
    int32_t lastFigure = 0;
    bool hasBaseline = false;
    CpuTimes previous;
    LoadRing ring;
};
