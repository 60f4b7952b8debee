#include "Clock.h"

#include <windows.h>

#include <ctime>

namespace Tiravo {

int64_t Clock::wallSeconds() { return _time64(nullptr); }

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
