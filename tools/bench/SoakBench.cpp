// The soak: 100,000 frames of the real application; what it holds at frame
// 1,000 and at the end.
#include "Soak.h"

#include <cstdio>
#include <cstdlib>

namespace {

void print(const char* when, const soak::Resources& r) {
    std::printf("%-14s private bytes %10llu   handles %5u   GDI objects %5u   USER objects %5u\n", when,
                static_cast<unsigned long long>(r.privateBytes), r.handles, r.gdiObjects, r.userObjects);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    if (frames < 1000) frames = 1000;
    soak::Result r = soak::run(frames, 1000);
    std::printf("soak: %llu frames (%.1f simulated minutes), %llu screenshots, %llu volume notifications\n",
                static_cast<unsigned long long>(r.frames), static_cast<double>(r.simulatedMs) / 60000.0,
                static_cast<unsigned long long>(r.screenshots), static_cast<unsigned long long>(r.notifications));
    char firstLabel[32];
    std::snprintf(firstLabel, sizeof firstLabel, "frame %llu:", static_cast<unsigned long long>(r.firstFrame));
    print(firstLabel, r.first);
    char label[32];
    std::snprintf(label, sizeof label, "frame %llu:", static_cast<unsigned long long>(r.frames));
    print(label, r.last);
    std::printf("growth: %lld bytes, %d handles, %d GDI, %d USER\n",
                static_cast<long long>(r.last.privateBytes) - static_cast<long long>(r.first.privateBytes),
                static_cast<int>(r.last.handles) - static_cast<int>(r.first.handles),
                static_cast<int>(r.last.gdiObjects) - static_cast<int>(r.first.gdiObjects),
                static_cast<int>(r.last.userObjects) - static_cast<int>(r.first.userObjects));
    return 0;
}
