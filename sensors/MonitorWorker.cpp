#include "MonitorWorker.h"

#include "ScopedWin.h"

#include <objbase.h>

#include <atomic>

struct WorkerProgram::Shared {
    // What one read of the worker gave, handed over whole.
    struct Result {
        bool ok = false;
        SensorSet readings;
        std::wstring name;
        std::wstring hint;
        ULONGLONG atMs = 0;
    };

    Opener open;
    bool com = false;
    Timing timing;
    Tiravo::UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};   // manual: the worker ends
    Tiravo::UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};  // auto: read now
    std::atomic<ULONGLONG> askedAtMs{0};
    std::atomic<bool> idle{false};
    std::atomic<int64_t> reads{0};

    SRWLOCK lock = SRWLOCK_INIT;
    std::shared_ptr<const Result> last;  // under lock
    WebServerSettings settings;          // under lock
    bool settingsChanged = false;        // under lock

    void publish(std::shared_ptr<const Result> result) {
        AcquireSRWLockExclusive(&lock);
        last = std::move(result);
        ReleaseSRWLockExclusive(&lock);
    }
    std::shared_ptr<const Result> latest() {
        AcquireSRWLockShared(&lock);
        auto result = last;
        ReleaseSRWLockShared(&lock);
        return result;
    }
    bool takeSettings(WebServerSettings& out) {
        AcquireSRWLockExclusive(&lock);
        bool changed = settingsChanged;
        if (changed) out = settings;
        settingsChanged = false;
        ReleaseSRWLockExclusive(&lock);
        return changed;
    }
    // False when the worker is to stop.
    bool waitFor(ULONGLONG ms) {
        HANDLE both[2] = {stop.get(), wake.get()};
        return WaitForMultipleObjects(2, both, FALSE, static_cast<DWORD>(ms)) != WAIT_OBJECT_0;
    }
    void run();
};

namespace {

// The worker's COM apartment, left on every way out.
class ComApartment {
public:
    explicit ComApartment(bool wanted) : entered(wanted && SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComApartment() {
        if (entered) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered;
};

DWORD WINAPI workerMain(void* parameter) {
    // The worker's own reference: the front may be gone before it ends.
    std::shared_ptr<WorkerProgram::Shared> shared(
        std::move(*static_cast<std::shared_ptr<WorkerProgram::Shared>*>(parameter)));
    delete static_cast<std::shared_ptr<WorkerProgram::Shared>*>(parameter);
    shared->run();
    return 0;
}

}  // namespace

void WorkerProgram::Shared::run() {
    ComApartment apartment(com);
    std::unique_ptr<SensorProgram> program = open();
    if (!program) return;
    WebServerSettings current;
    while (WaitForSingleObject(stop.get(), 0) != WAIT_OBJECT_0) {
        ULONGLONG now = GetTickCount64();
        ULONGLONG asked = askedAtMs.load();
        if (asked == 0 || now - asked > static_cast<ULONGLONG>(timing.idleAfterMs)) {
            idle.store(true);
            // A read asked while idle, or the end.
            if (!waitFor(INFINITE)) break;
            idle.store(false);
            continue;
        }
        if (takeSettings(current)) program->configure(current);

        auto result = std::make_shared<Result>();
        result->ok = program->read(result->readings);
        result->name = program->name();
        result->hint = program->hint();
        result->atMs = GetTickCount64();
        reads.fetch_add(1);
        bool ok = result->ok;
        publish(std::move(result));

        ULONGLONG spent = GetTickCount64() - now;
        ULONGLONG every = static_cast<ULONGLONG>(ok ? timing.readEveryMs : timing.retryAfterMs);
        if (!waitFor(spent < every ? every - spent : 0)) break;
    }
}

WorkerProgram::WorkerProgram(std::wstring name, Opener open, bool com, Timing timing)
    : shared(std::make_shared<Shared>()), programName(std::move(name)) {
    shared->open = std::move(open);
    shared->com = com;
    shared->timing = timing;
    if (!shared->stop || !shared->wake) return;
    auto* handed = new std::shared_ptr<Shared>(shared);
    thread.reset(CreateThread(nullptr, 0, workerMain, handed, 0, nullptr));
    if (!thread) delete handed;
}

WorkerProgram::~WorkerProgram() {
    if (!thread) return;
    SetEvent(shared->stop.get());
    WaitForSingleObject(thread.get(), shared->timing.joinMs);
}

void WorkerProgram::configure(const WebServerSettings& settings) {
    AcquireSRWLockExclusive(&shared->lock);
    bool changed = !(shared->settings == settings);
    shared->settings = settings;
    shared->settingsChanged = shared->settingsChanged || changed;
    ReleaseSRWLockExclusive(&shared->lock);
    // Other settings: asked at once, not after the wait for a retry.
    if (changed) SetEvent(shared->wake.get());
}

bool WorkerProgram::read(SensorSet& readings) {
    ULONGLONG now = GetTickCount64();
    shared->askedAtMs.store(now);
    if (shared->idle.load()) SetEvent(shared->wake.get());
    auto last = shared->latest();
    if (!last) {
        readings.clear();
        return false;
    }
    programName = last->name;
    programHint = last->hint;
    // A worker stuck in a call leaves an old reading: not today's figures.
    if (!last->ok || now - last->atMs > static_cast<ULONGLONG>(shared->timing.staleAfterMs)) {
        readings.clear();
        return false;
    }
    // Assigned over the last cycle's readings: their strings are reused, not made anew each cycle.
    readings = last->readings;
    return true;
}

int64_t WorkerProgram::readsMade() const { return shared->reads.load(); }
