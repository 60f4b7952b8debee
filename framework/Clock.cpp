#include "Clock.h"

#include <windows.h>

namespace Tiravo {
namespace {

class SystemClock final : public Clock {
public:
    int64_t nowMs() override {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        ULARGE_INTEGER t;
        t.LowPart = ft.dwLowDateTime;
        t.HighPart = ft.dwHighDateTime;
        return static_cast<int64_t>(t.QuadPart / 10000);
    }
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
