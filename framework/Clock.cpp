#include "Clock.h"

#include <windows.h>

#include <ctime>

namespace Tiravo {

int64_t Clock::wallSeconds() {
    // Not _time64: Wine's C library reads the time zone at every call.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t since1601 = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr uint64_t unixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns units since 1601
    return static_cast<int64_t>((since1601 - unixEpoch) / 10'000'000);
}

namespace {

class SystemClock final : public Clock {
public:
    // Milliseconds since boot; only ever moves forward.
    int64_t nowMs() override { return static_cast<int64_t>(GetTickCount64()); }
    void sleepMs(int64_t ms) override {
        // Sleep takes 32 bits and reserves INFINITE; long waits go in pieces.
        while (ms > 0) {
            DWORD piece = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(ms);
            Sleep(piece);
            ms -= piece;
        }
    }
};

SystemClock systemClock;
Clock* current = &systemClock;

}  // namespace

Clock& clock() { return *current; }

Clock* setClock(Clock* clock) {
    Clock* previous = current;
    current = clock ? clock : &systemClock;
    return previous;
}

}  // namespace Tiravo
