// An LCD SDK stand-in that the test in the same process steers directly:
// the applet loads the same module by its registered path, so the test's
// calls of the Standin* exports set what the SDK entry points answer.
#include <windows.h>

#include <cstring>

namespace {

bool initAccepts = true;
bool connected = true;
int refusePictures = 0;  // the next N pictures are refused
int heldCode = 0;        // button code held down, 0: none
LONG inits = 0, connectedChecks = 0, pictures = 0, updates = 0, shutdowns = 0;
BYTE lastPixel[4] = {};  // B, G, R, A of the last picture's top-left pixel
BYTE lastPicture[320 * 240 * 4] = {};  // the whole of it
// The mono LCD: not plugged in unless a test says so.
bool monoConnected = false;
int refuseMonoPictures = 0;
int monoHeldCode = 0;
LONG monoChecks = 0, monoPictures = 0;
BYTE lastMonoPicture[160 * 43] = {};

}  // namespace

extern "C" {

__declspec(dllexport) bool LogiLcdInit(wchar_t*, int) {
    ++inits;
    return initAccepts;
}
// Only the colour LCD's checks count as connectedChecks.
__declspec(dllexport) bool LogiLcdIsConnected(int type) {
    if (type == 1) {
        ++monoChecks;
        return monoConnected;
    }
    ++connectedChecks;
    return connected;
}
__declspec(dllexport) bool LogiLcdIsButtonPressed(int code) {
    if (code < 0x0100) return monoHeldCode != 0 && code == monoHeldCode;
    return heldCode != 0 && code == heldCode;
}
__declspec(dllexport) bool LogiLcdMonoSetBackground(BYTE* bitmap) {
    ++monoPictures;
    if (bitmap) std::memcpy(lastMonoPicture, bitmap, sizeof lastMonoPicture);
    if (refuseMonoPictures > 0) {
        --refuseMonoPictures;
        return false;
    }
    return true;
}
__declspec(dllexport) bool LogiLcdColorSetBackground(BYTE* bitmap) {
    ++pictures;
    if (bitmap) {
        std::memcpy(lastPixel, bitmap, sizeof lastPixel);
        std::memcpy(lastPicture, bitmap, sizeof lastPicture);
    }
    if (refusePictures > 0) {
        --refusePictures;
        return false;
    }
    return true;
}
__declspec(dllexport) void LogiLcdUpdate() { ++updates; }
__declspec(dllexport) void LogiLcdShutdown() { ++shutdowns; }

__declspec(dllexport) void StandinSet(bool accepts, bool isConnected, int refuseNext, int held) {
    initAccepts = accepts;
    connected = isConnected;
    refusePictures = refuseNext;
    heldCode = held;
}

// Whether a mono LCD is there (the colour one is as StandinSet says), how many of its pictures
// to refuse next, and its button code held down (0: none).
__declspec(dllexport) void StandinSetMono(bool isConnected, int refuseNext, int held) {
    monoConnected = isConnected;
    refuseMonoPictures = refuseNext;
    monoHeldCode = held;
}

struct StandinMonoCounts {
    LONG checks, pictures;
};

__declspec(dllexport) void StandinReadMono(StandinMonoCounts* counts) { *counts = {monoChecks, monoPictures}; }

// The last mono picture handed in, 6880 bytes.
__declspec(dllexport) const BYTE* StandinLastMonoPicture() { return lastMonoPicture; }

struct StandinCounts {
    LONG inits, connectedChecks, pictures, updates, shutdowns;
    BYTE lastPixel[4];
};

__declspec(dllexport) void StandinRead(StandinCounts* counts) {
    *counts = {inits, connectedChecks, pictures, updates, shutdowns, {}};
    std::memcpy(counts->lastPixel, lastPixel, sizeof lastPixel);
}

// The last picture handed in, 307200 bytes.
__declspec(dllexport) const BYTE* StandinLastPicture() { return lastPicture; }

__declspec(dllexport) void StandinReset() {
    initAccepts = true;
    connected = true;
    refusePictures = 0;
    heldCode = 0;
    inits = connectedChecks = pictures = updates = shutdowns = 0;
    std::memset(lastPixel, 0, sizeof lastPixel);
    std::memset(lastPicture, 0, sizeof lastPicture);
    monoConnected = false;
    refuseMonoPictures = 0;
    monoHeldCode = 0;
    monoChecks = monoPictures = 0;
    std::memset(lastMonoPicture, 0, sizeof lastMonoPicture);
}
}
