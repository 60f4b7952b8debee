// The worker that reads a slow sensor program off the collector's thread.
#include "MonitorWorker.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A program whose reads the test holds: each waits for `release` (a manual
// event) and answers `ok`.
struct Gate {
    // Starts signaled, so reads pass straight through until a test calls ResetEvent; a single
    // SetEvent then releases the held read and those after it.
    HANDLE release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // The worker thread writes these fields while the test thread polls them, hence the atomics.
    std::atomic<int> reads{0};
    std::atomic<bool> ok{true};
    // Zero stands for no read begun yet, which the first test relies on.
    std::atomic<DWORD> readingThread{0};
    std::atomic<uint32_t> port{0};
    ~Gate() { CloseHandle(release); }
};

// Lives behind the worker and is read on its thread. The gate is borrowed, not owned, so it has to
// outlive a read that is still running.
class GatedProgram : public SensorProgram {
public:
    explicit GatedProgram(Gate* gate) : gate(gate) {}
    bool read(SensorSet& readings) override {
        // Recorded before the wait, so a test can see which thread reads while the read still
        // hangs. The count goes up after the wait, so a held read is not counted until it is
        // released.
        gate->readingThread = GetCurrentThreadId();
        WaitForSingleObject(gate->release, INFINITE);
        int n = ++gate->reads;
        readings = {{L"CPU", L"/amdcpu/0", SensorType::Temperature, L"Tctl", L"\u00B0C", 40.0 + n}};
        // The answer is looked up after the wait, so changing ok during a held read decides how
        // that read ends. The readings are filled in either way.
        return gate->ok;
    }
    std::wstring name() const override { return L"Gated"; }
    std::wstring hint() const override { return gate->ok ? L"" : L"Fix it"; }
    void configure(const WebServerSettings& settings) override { gate->port = settings.port; }

private:
    Gate* gate;
};

WorkerProgram::Timing quick() {
    // The tests depend on how these relate: the idle limit of 300 ms is far above the 20 ms step
    // of readUntil, so polling keeps the worker awake, and the stale limit of 500 ms spans several
    // 100 ms intervals.
    WorkerProgram::Timing t;
    t.readEveryMs = 100;
    t.retryAfterMs = 400;
    t.staleAfterMs = 500;
    t.idleAfterMs = 300;
    t.joinMs = 1000;
    return t;
}

std::unique_ptr<WorkerProgram> worker(Gate& gate, WorkerProgram::Timing timing = quick()) {
    // The factory captures the gate by reference. Tests declare the gate before the worker, so the
    // worker is destroyed first.
    return std::make_unique<WorkerProgram>(
        L"Gated", [&gate] { return std::unique_ptr<SensorProgram>(std::make_unique<GatedProgram>(&gate)); }, false,
        timing);
}

// Reads the front every 20 ms until done or timeoutMs.
template <typename Done>
bool readUntil(WorkerProgram& front, SensorSet& set, Done done, DWORD timeoutMs = 5000) {
    // Counts the sleeps alone, so the real time is somewhat longer than timeoutMs. A done that
    // returns false throughout turns this into steady polling: 1000 ms makes 50 front reads.
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        bool ok = front.read(set);
        if (done(ok)) return true;
        Sleep(20);
    }
    return false;
}

}  // namespace

TEST(MonitorWorker, TheFrontNeverWaitsForARead) {
    Gate gate;
    ResetEvent(gate.release);  // the program's first read hangs
    auto front = worker(gate);
    SensorSet set;
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(front->read(set)) << "nothing complete yet, and no wait for it";
        Sleep(20);
    }
    EXPECT_NE(gate.readingThread.load(), 0u);
    EXPECT_NE(gate.readingThread.load(), GetCurrentThreadId()) << "read on the worker";
    SetEvent(gate.release);
    ASSERT_TRUE(readUntil(*front, set, [](bool ok) { return ok; }));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(front->name(), L"Gated");
}

TEST(MonitorWorker, AtMostOneReadAnIntervalAndAFailedOneAskedAgainLater) {
    Gate gate;
    auto front = worker(gate);
    SensorSet set;
    ASSERT_TRUE(readUntil(*front, set, [](bool ok) { return ok; }));
    int before = gate.reads;
    readUntil(*front, set, [](bool) { return false; }, 1000);
    int answered = gate.reads - before;
    // 1000 ms at one read per 100 ms gives about ten; the bounds leave room for a slow or uneven
    // machine.
    EXPECT_GE(answered, 5);
    EXPECT_LE(answered, 12) << "every 100 ms, not every front read";

    gate.ok = false;
    ASSERT_TRUE(readUntil(*front, set, [](bool ok) { return !ok; }));
    EXPECT_EQ(front->hint(), L"Fix it");
    before = gate.reads;
    readUntil(*front, set, [](bool) { return false; }, 1000);
    // 1000 ms at 400 ms apart gives two or three reads. Without the longer wait after a failure
    // there would be about ten.
    EXPECT_LE(gate.reads - before, 4) << "every 400 ms after a failure";
}

TEST(MonitorWorker, AReadingOlderThanItsLimitIsNotHandedOut) {
    Gate gate;
    auto front = worker(gate);
    SensorSet set;
    ASSERT_TRUE(readUntil(*front, set, [](bool ok) { return ok; }));
    ResetEvent(gate.release);  // the next read hangs
    // The last complete reading is still handed out at first, so the loop has to poll until it
    // passes the limit. The failing read must also clear the caller's set, which held one reading.
    EXPECT_TRUE(readUntil(*front, set, [](bool ok) { return !ok; }, 3000)) << "stale after 500 ms";
    EXPECT_TRUE(set.empty());
    SetEvent(gate.release);
    EXPECT_TRUE(readUntil(*front, set, [](bool ok) { return ok; }));
}

TEST(MonitorWorker, SleepsWhileNobodyAsksAndWakesWhenAsked) {
    Gate gate;
    auto front = worker(gate);
    Sleep(400);
    EXPECT_EQ(gate.reads, 0) << "not asked yet";
    SensorSet set;
    ASSERT_TRUE(readUntil(*front, set, [](bool ok) { return ok; }));
    Sleep(600);  // past idleAfterMs
    int idle = gate.reads;
    // Five read intervals, so a worker that was still awake would show up in the count.
    Sleep(500);
    EXPECT_EQ(gate.reads, idle) << "no reads while nobody asks";
    ASSERT_TRUE(readUntil(*front, set, [&](bool) { return gate.reads > idle; }));
}

TEST(MonitorWorker, SettingsReachTheProgramOnItsThreadAndAskAtOnce) {
    Gate gate;
    gate.ok = false;  // waiting for its retry
    auto front = worker(gate);
    SensorSet set;
    // Waits until the failing read has been counted, so that configure arrives while the worker is
    // in its 400 ms wait.
    ASSERT_TRUE(readUntil(*front, set, [&](bool) { return gate.reads > 0; }));
    gate.ok = true;
    front->configure({9090, L"u", L"p"});
    // Sooner than the 400 ms retry.
    ASSERT_TRUE(readUntil(*front, set, [](bool ok) { return ok; }, 300));
    EXPECT_EQ(gate.port.load(), 9090u);
}

TEST(MonitorWorker, ExitIsNotHeldByAProgramStuckInARead) {
    Gate gate;
    auto front = worker(gate);
    SensorSet set;
    ASSERT_TRUE(readUntil(*front, set, [](bool ok) { return ok; }));
    ResetEvent(gate.release);
    // Longer than the 100 ms interval but shorter than the 300 ms idle limit, so the worker still
    // begins another read.
    Sleep(200);  // inside a hanging read now
    ULONGLONG start = GetTickCount64();
    front.reset();
    EXPECT_LT(GetTickCount64() - start, 2000u) << "joined within its second, or left";
    // The worker ends by itself once the call returns, holding only its own.
    SetEvent(gate.release);
    // Gives the released read time to finish while the gate still exists, since the program goes
    // on using its pointer to it.
    Sleep(200);
}
