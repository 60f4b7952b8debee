#pragma once
// A sensor program that may take long to answer (WMI, an HTTP server), read
// on a thread of its own: at most once a second while it answers, again 5 s
// after it failed, and not at all while nobody asks. The front, read by the
// collector, hands out the last complete reading and never waits for one.

#include "ScopedWin.h"
#include "SensorSet.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WorkerProgram : public SensorProgram {
public:
    struct Timing {
        int64_t readEveryMs = 1000;   // reads while the program answers
        int64_t retryAfterMs = 5000;  // the next read after one that failed
        int64_t staleAfterMs = 5000;  // a reading older than this is not handed out
        int64_t idleAfterMs = 3000;   // no read asked for this long: the worker sleeps
        DWORD joinMs = 500;           // what the destructor waits at most: two workers end within a second
    };
    using Opener = std::function<std::unique_ptr<SensorProgram>()>;

    // open runs on the worker, in a COM apartment of its own when com is set.
    WorkerProgram(std::wstring name, Opener open, bool com, Timing timing);
    WorkerProgram(std::wstring name, Opener open, bool com) : WorkerProgram(std::move(name), std::move(open), com, Timing{}) {}
    // Stops the worker; one stuck in a call past joinMs is left to end by
    // itself, holding only what is its own.
    ~WorkerProgram() override;
    WorkerProgram(const WorkerProgram&) = delete;
    WorkerProgram& operator=(const WorkerProgram&) = delete;

    bool read(SensorSet& readings) override;
    std::wstring name() const override { return programName; }
    std::wstring hint() const override { return programHint; }
    void configure(const WebServerSettings& settings) override;

    // Reads the worker has made so far (tests and benchmarks).
    int64_t readsMade() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    Tiravo::UniqueHandle thread;
    std::wstring programName;
    std::wstring programHint;
};
