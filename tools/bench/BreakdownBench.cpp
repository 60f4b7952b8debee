// Where the frame loop's processor time goes, part by part, in LCD mode:
//   breakdown_bench applet SECONDS WARMUP  the real application's loop
//   breakdown_bench floor SECONDS WARMUP [--plain]
//                                          an empty LCD loop at the same frame
//                                          rate: the seven buttons polled and
//                                          one unchanged picture handed over
//                                          every 66 ms (--plain: unmeasured,
//                                          for the process's share beside it)
// Each part's time is the main thread's processor time, read at every
// boundary between parts and charged to the part it closes, so each part's
// figure is its own, without the parts inside it; the wall time
// (QueryPerformanceCounter) is read beside it. The thread's processor time
// comes from the host's thread clock when this runs under Wine on Linux (the
// clock_gettime system call: nanoseconds, well under a microsecond a
// reading), else from GetThreadTimes. Wine's GetThreadTimes costs a round
// trip to its server and a read of /proc (about 25 us, more than most parts)
// and moves in 10 ms ticks, so it serves only where there is no host clock.
// What one reading costs is measured first and taken off.
#include "App.h"
#include "Canvas.h"
#include "LcdDevice.h"
#include "Page.h"
#include "Pendravine.h"
#include "Probe.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using Tiravo::Part;

namespace {

constexpr int partCount = static_cast<int>(Part::Count);
// The loop's own time, outside every part.
constexpr int outside = partCount;

const char* partName(int part) {
    static const char* const names[partCount + 1] = {
        "messages, follow-up", "buttons", "pages' update", "page's draw", "  its picture drawn anew", "compose", "export to the LCD",
        "mono pages", "SDK update, answers", "sleep and wake-up", "  Core Temp / sensor program",
        "  processor load", "  graphics card", "  mail", "  memory", "  controller", "  More figures' figures",
        "  clock text", "the loop's own"};
    return names[part];
}

struct Reading {
    int64_t cpu = 0;   // nanoseconds
    int64_t wall = 0;  // performance counter ticks
};

#if defined(__GNUC__) && defined(__x86_64__)
// clock_gettime(CLOCK_THREAD_CPUTIME_ID) of the Linux kernel under Wine.
int64_t hostThreadNs() {
    struct {
        int64_t seconds, nanoseconds;
    } time{};
    long result;
    asm volatile("syscall" : "=a"(result) : "0"(228L), "D"(3L), "S"(&time) : "rcx", "r11", "memory");
    return result == 0 ? time.seconds * 1'000'000'000 + time.nanoseconds : -1;
}

bool underWineOnLinux() {
    using HostVersion = void(__cdecl*)(const char** sysname, const char** release);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto hostVersion = ntdll ? reinterpret_cast<HostVersion>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_host_version")))
                             : nullptr;
    const char* sysname = nullptr;
    const char* release = nullptr;
    if (hostVersion) hostVersion(&sysname, &release);
    return sysname && std::strcmp(sysname, "Linux") == 0 && hostThreadNs() >= 0;
}
#else
int64_t hostThreadNs() { return -1; }
bool underWineOnLinux() { return false; }
#endif

const bool hostClock = underWineOnLinux();

const char* clockName() { return hostClock ? "the host's thread clock" : "GetThreadTimes"; }

Reading readNow() {
    Reading r;
    if (hostClock) {
        r.cpu = hostThreadNs();
    } else {
        FILETIME created, ended, kernel, user;
        if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
            auto value = [](const FILETIME& t) {
                return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
            };
            r.cpu = (value(kernel) + value(user)) * 100;
        }
    }
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    r.wall = counter.QuadPart;
    return r;
}

class BreakdownProbe final : public Tiravo::Probe {
public:
    BreakdownProbe() : thread(GetCurrentThreadId()) { reset(); }

    void enter(Part part) override {
        if (GetCurrentThreadId() != thread) return;
        if (depth == 0 && resetAsked.exchange(false)) {
            reset();
            if (onReset) onReset();
        }
        charge(readNow());
        if (depth < static_cast<int>(stack.size())) stack[depth] = static_cast<int>(part);
        ++depth;
        ++entries[static_cast<int>(part)];
    }
    void leave(Part) override {
        if (GetCurrentThreadId() != thread) return;
        charge(readNow());
        if (depth > 0) --depth;
    }
    // From another thread: the sums start again at the next part outside all others.
    void askReset() { resetAsked = true; }

    void reset() {
        cpu.fill(0);
        wall.fill(0);
        entries.fill(0);
        last = readNow();
        start = last;
        resets.fetch_add(1);
    }
    Reading started() const { return start; }

    std::array<int64_t, partCount + 1> cpu{}, wall{};
    std::array<int64_t, partCount + 1> entries{};
    std::atomic<int> resets{0};
    std::function<void()> onReset;

private:
    void charge(const Reading& now) {
        int slot = depth > 0 ? stack[std::min<int>(depth, stack.size()) - 1] : outside;
        cpu[slot] += now.cpu - last.cpu;
        wall[slot] += now.wall - last.wall;
        last = now;
    }

    DWORD thread;
    std::array<int, 16> stack{};
    int depth = 0;
    Reading last, start;
    std::atomic<bool> resetAsked{false};
};

int64_t counterFrequency() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

// What one part with nothing in it is charged, in the same two clocks.
struct Cost {
    double cpuNs = 0, wallTicks = 0;
};

Cost measureReadingCost() {
    BreakdownProbe probe;
    constexpr int pairs = 20000;
    probe.reset();
    for (int i = 0; i < pairs; ++i) {
        probe.enter(Part::Sleep);
        probe.leave(Part::Sleep);
    }
    int slot = static_cast<int>(Part::Sleep);
    return {static_cast<double>(probe.cpu[slot]) / pairs, static_cast<double>(probe.wall[slot]) / pairs};
}

struct Counts {
    int64_t drawn = 0, exported = 0;
};

void report(const char* what, const BreakdownProbe& probe, const Cost& cost, const Counts& counts) {
    Reading end = readNow();
    double seconds = static_cast<double>(end.wall - probe.started().wall) / counterFrequency();
    double toMsCpu = 1e-6, toMsWall = 1000.0 / counterFrequency();
    std::printf("%s: %.1f s of wall time; per second of it:\n", what, seconds);
    std::printf("  %-30s %9s %12s %12s %10s\n", "part", "entries", "cpu ms", "wall ms", "cpu us/ea");
    double totalCpu = 0, totalWall = 0;
    for (int part = 0; part <= partCount; ++part) {
        double n = static_cast<double>(probe.entries[part]);
        // Each entry closes one part and opens another: one reading each.
        double taken = part == outside ? 0 : n;
        double c = std::max(0.0, (probe.cpu[part] - taken * cost.cpuNs) * toMsCpu);
        double w = std::max(0.0, (probe.wall[part] - taken * cost.wallTicks) * toMsWall);
        totalCpu += c;
        totalWall += w;
        if (n == 0 && part != outside) continue;
        std::printf("  %-30s %9.2f %12.3f %12.3f %10.1f\n", partName(part), n / seconds, c / seconds, w / seconds,
                    n > 0 ? c * 1000.0 / n : 0.0);
    }
    std::printf("  %-30s %9s %12.3f %12s   (%.3f %% of one core)\n", "main thread, all parts", "", totalCpu / seconds,
                "", totalCpu / seconds / 10.0);
    if (counts.drawn >= 0)
        std::printf("  pictures drawn anew %.2f/s, exported anew %.2f/s\n", counts.drawn / seconds,
                    counts.exported / seconds);
    std::printf("  a reading of %s costs %.2f us of processor time, %.2f us of wall time (taken off above)\n",
                clockName(), cost.cpuNs / 1000.0, cost.wallTicks * 1e6 / counterFrequency());
    std::fflush(stdout);
}

// Ends the loop after the warm-up and the measured seconds.
struct Timer {
    static DWORD WINAPI run(void* arg) {
        auto* t = static_cast<Timer*>(arg);
        Sleep(static_cast<DWORD>(t->warmupMs));
        if (t->probe) t->probe->askReset();
        t->measuring = true;
        Sleep(static_cast<DWORD>(t->seconds * 1000));
        t->done = true;
        PostThreadMessageW(t->mainThread, WM_QUIT, 0, 0);
        return 0;
    }
    DWORD mainThread = GetCurrentThreadId();
    int64_t seconds = 60, warmupMs = 5000;
    BreakdownProbe* probe = nullptr;
    std::atomic<bool> measuring{false}, done{false};
};

int runApplet(Timer& timer, const Cost& cost) {
    BreakdownProbe probe;
    timer.probe = &probe;
    Pendravine app(GetModuleHandleW(nullptr));
    if (!app.isLcdMode()) {
        std::printf("no LCD: the emulator is not registered\n");
        return 1;
    }
    // Pictures drawn anew (the page's surface) and exported anew (the canvas's compositions).
    auto counts = [&app]() {
        return Counts{static_cast<int64_t>(app.getActivePage()->surfaceChanges()),
                      static_cast<int64_t>(app.getCanvas()->compositionCount())};
    };
    Counts atReset{};
    // On the loop's thread, between frames.
    probe.onReset = [&]() { atReset = counts(); };
    Tiravo::installedProbe = &probe;
    HANDLE thread = CreateThread(nullptr, 0, Timer::run, &timer, 0, nullptr);
    app.run();
    Tiravo::installedProbe = nullptr;
    Counts end = counts();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    // The page the run ended on (a scripted Cancel opens the More figures page).
    std::string what = "applet, LCD mode, page ";
    for (wchar_t c : app.getActivePage()->getName()) what += static_cast<char>(c);
    report(what.c_str(), probe, cost,
           Counts{end.drawn - atReset.drawn, end.exported - atReset.exported});
    return 0;
}

int runFloor(Timer& timer, const Cost& cost, bool plain) {
    BreakdownProbe probe;
    if (!plain) {
        timer.probe = &probe;
        Tiravo::installedProbe = &probe;
    }
    Tiravo::LcdDevice device;
    if (!device.init()) {
        std::printf("no LCD: the emulator is not registered\n");
        return 1;
    }
    HANDLE thread = CreateThread(nullptr, 0, Timer::run, &timer, 0, nullptr);
    auto rows = std::make_unique<BYTE[]>(320 * 240 * 4);
    std::memset(rows.get(), 0x40, 320 * 240 * 4);
    constexpr int64_t intervalMs = 66;
    while (!timer.done) {
        int64_t start = static_cast<int64_t>(GetTickCount64());
        {
            Tiravo::ProbeScope part(Part::Buttons);
            device.poll();
        }
        {
            Tiravo::ProbeScope part(Part::Export);
            device.setBackground(rows.get());
        }
        {
            Tiravo::ProbeScope part(Part::FrameEnd);
            device.update();
        }
        int64_t wait = start + intervalMs - static_cast<int64_t>(GetTickCount64());
        if (wait > intervalMs) wait = intervalMs;
        if (wait > 0) {
            Tiravo::ProbeScope part(Part::Sleep);
            Sleep(static_cast<DWORD>(wait));
        }
    }
    Tiravo::installedProbe = nullptr;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (!plain) report("floor: an empty LCD loop, 66 ms frames", probe, cost, Counts{-1, -1});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "applet") != 0 && std::strcmp(argv[1], "floor") != 0)) {
        std::fprintf(stderr, "usage: breakdown_bench applet|floor [SECONDS [WARMUP_SECONDS]] [--plain]\n");
        return 2;
    }
    Timer timer;
    bool plain = false;
    int position = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) {
            plain = true;
        } else if (position++ == 0) {
            timer.seconds = std::atoll(argv[i]);
        } else {
            timer.warmupMs = std::atoll(argv[i]) * 1000;
        }
    }
    Cost cost = plain ? Cost{} : measureReadingCost();
    return std::strcmp(argv[1], "applet") == 0 ? runApplet(timer, cost) : runFloor(timer, cost, plain);
}
