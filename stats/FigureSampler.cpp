#include "FigureSampler.h"

#include <algorithm>
#include <cstring>

FigureSampler::FigureSampler(FigureSources& sources) : sources(sources) {}

bool FigureSampler::cycle(MoreFigures& figures) {
    const uint64_t now = sources.tickMs();
    if (started && now < due) return false;
    // A fixed cadence; after a long pause it starts again from now.
    const bool onCadence = started && now - due < intervalMs;
    const uint64_t scheduled = onCadence ? due : now;
    due = scheduled + intervalMs;
    started = true;

    sampleProcessors(figures);
    if (pageShown || !networkRead || scheduled - networkScheduled >= hiddenNetworkMs) {
        sampleNetwork(figures, now, scheduled);
        sampleDisks(figures, now);
    }
    if (pageShown) samplePrograms(figures, now);
    figures.uptimeMs = now;
    ++figures.samples;
    return true;
}

void FigureSampler::sampleProcessors(MoreFigures& figures) {
    if (!sources.processorTimes(cpuNow) || cpuNow.empty()) {
        figures.processorLoads.clear();
        cpuBefore.clear();
        return;
    }
    // More or fewer processors than before: each starts from this reading.
    if (cpuNow.size() != cpuBefore.size()) {
        figures.processorLoads.assign(cpuNow.size(), 0);
    } else {
        figures.processorLoads.resize(cpuNow.size());
        for (size_t i = 0; i < cpuNow.size(); ++i) figures.processorLoads[i] = busyPercent(cpuBefore[i], cpuNow[i]);
    }
    std::swap(cpuBefore, cpuNow);
}

void FigureSampler::sampleNetwork(MoreFigures& figures, uint64_t now, uint64_t scheduled) {
    const uint64_t elapsed = networkRead ? now - networkAt : 0;
    // One column a second of the gap, each the gap's average: the graph's
    // area stays the bytes moved, with no spike and no made-up 0.
    const size_t columns = networkRead ? std::clamp<uint64_t>((scheduled - networkScheduled + intervalMs / 2) / intervalMs,
                                                               1, rateHistoryLength)
                                       : 1;
    networkRead = true;
    networkAt = now;
    networkScheduled = scheduled;

    Throughput rates;
    if (!sources.adapters(adaptersNow)) {
        haveAdapters = false;
        figures.hasNetwork = false;
    } else {
        if (haveAdapters) {
            rates = adapterRates(adaptersBefore, adaptersNow, elapsed);
            figures.hasNetwork = true;
        }
        std::swap(adaptersBefore, adaptersNow);
        haveAdapters = true;
    }
    figures.receiveRate = rates.receive;
    figures.sendRate = rates.send;
    // The graphs move on whatever the list did; no figure counts as none.
    auto push = [columns](std::array<uint64_t, rateHistoryLength>& history, uint64_t value) {
        std::memmove(history.data() + columns, history.data(), (history.size() - columns) * sizeof(uint64_t));
        std::fill_n(history.data(), columns, value);
    };
    push(figures.receiveHistory, rates.receive);
    push(figures.sendHistory, rates.send);
    figures.historyCount = std::min(figures.historyCount + columns, rateHistoryLength);
}

void FigureSampler::sampleDisks(MoreFigures& figures, uint64_t now) {
    const uint64_t elapsed = haveDisks ? now - disksAt : 0;
    uint64_t read = 0, written = 0;
    if (!sources.diskBytes(read, written)) {
        haveDisks = false;
        figures.hasDisks = false;
        figures.readRate = figures.writeRate = 0;
        return;
    }
    if (haveDisks && elapsed > 0) {
        auto rate = [elapsed](uint64_t before, uint64_t after) {
            std::optional<uint64_t> delta = counterDelta(before, after);
            uint64_t r = delta ? perSecond(*delta, elapsed) : 0;
            return r > implausibleRate ? 0 : r;
        };
        figures.readRate = rate(readBefore, read);
        figures.writeRate = rate(writtenBefore, written);
        figures.hasDisks = true;
    }
    readBefore = read;
    writtenBefore = written;
    disksAt = now;
    haveDisks = true;
}

void FigureSampler::samplePrograms(MoreFigures& figures, uint64_t now) {
    // Too soon after the first list: measure over the longer gap to the next.
    if (havePrograms && now - programsAt < minProgramsMs) return;
    if (!sources.programs(programsNow)) {
        havePrograms = false;
        figures.programs = MoreFigures::Programs::Unavailable;
        figures.programCount = 0;
        return;
    }
    if (havePrograms) {
        const uint32_t processors =
            cpuBefore.empty() ? sources.processorCount() : static_cast<uint32_t>(cpuBefore.size());
        figures.programCount = busiestPrograms(programsBefore, programsNow, now - programsAt, processors,
                                               figures.busiest);
        figures.programs = processors ? MoreFigures::Programs::Shown : MoreFigures::Programs::Unavailable;
    } else {
        figures.programs = MoreFigures::Programs::Measuring;
        figures.programCount = 0;
    }
    std::swap(programsBefore, programsNow);
    programsAt = now;
    havePrograms = true;
}

void FigureSampler::watchPage(bool shown, MoreFigures& figures) {
    if (shown == pageShown) return;
    pageShown = shown;
    havePrograms = false;
    if (shown) {
        samplePrograms(figures, sources.tickMs());
    } else {
        figures.programs = MoreFigures::Programs::NotWatched;
        figures.programCount = 0;
        programsBefore.clear();
        programsNow.clear();
    }
}
