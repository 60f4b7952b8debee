#pragma once

#include "CpuUsage.h"
#include "MoreFigures.h"
#include "ProgramShares.h"
#include "Rates.h"

#include <cstdint>
#include <vector>

// Where the More figures page's readings come from: the system by default, a
// test's own readings where a test must control them. Each read fills its
// list anew (keeping its capacity) and answers false when the system gave
// nothing.
class FigureSources {
public:
    virtual ~FigureSources() = default;
    // Milliseconds since the system started (GetTickCount64).
    virtual uint64_t tickMs() = 0;
    // Idle, kernel (idle included) and user time of each logical processor.
    virtual bool processorTimes(std::vector<CpuTimes>& out) = 0;
    // The counted adapters' byte counters.
    virtual bool adapters(std::vector<AdapterCounters>& out) = 0;
    // Bytes read from and written to the physical disks since some start.
    virtual bool diskBytes(uint64_t& read, uint64_t& written) = 0;
    // Every program's processor time.
    virtual bool programs(std::vector<ProgramTimes>& out) = 0;
    // The machine's logical processors (0 when unknown), for shares when
    // the per-processor times fail.
    virtual uint32_t processorCount() = 0;
};

// The running system's, looked up at run time.
FigureSources& systemFigureSources();

// Turns the sources' readings into MoreFigures once a second.
class FigureSampler {
public:
    explicit FigureSampler(FigureSources& sources = systemFigureSources());

    static constexpr uint64_t intervalMs = 1000;
    // While the page is not shown the adapter list, the costly read (under
    // Wine a call into another process), and the disk counters are taken
    // this seldom.
    static constexpr uint64_t hiddenNetworkMs = 10'000;
    // Process times move in clock ticks (15.6 ms): a share over less than
    // this is mostly the tick an idle program happened to cross.
    static constexpr uint64_t minProgramsMs = 500;

    // Called every collection cycle; takes a reading when a second is due
    // (on a fixed cadence, as the rate updater keeps its own). True when it did.
    bool cycle(MoreFigures& figures);
    // While the page is shown the process list, the network and the disks
    // are read at each reading; from hidden to shown the process list is read
    // at once and the network and disks at the next reading, so the page's
    // figures are at most a second old from then on. Shares come once the
    // process list was read twice at least minProgramsMs apart.
    void watchPage(bool shown, MoreFigures& figures);

private:
    void sampleProcessors(MoreFigures& figures);
    void sampleNetwork(MoreFigures& figures, uint64_t now, uint64_t scheduled);
    void sampleDisks(MoreFigures& figures, uint64_t now);
    void samplePrograms(MoreFigures& figures, uint64_t now);

    FigureSources& sources;
    bool started = false;
    uint64_t due = 0;

    std::vector<CpuTimes> cpuBefore, cpuNow;
    bool haveAdapters = false;
    bool networkRead = false;
    // When the last adapter list was read, and when on the cadence it was due.
    uint64_t networkAt = 0, networkScheduled = 0;
    std::vector<AdapterCounters> adaptersBefore, adaptersNow;
    bool haveDisks = false;
    uint64_t disksAt = 0;
    uint64_t readBefore = 0, writtenBefore = 0;
    bool pageShown = false;
    bool havePrograms = false;
    uint64_t programsAt = 0;
    std::vector<ProgramTimes> programsBefore, programsNow;
};
