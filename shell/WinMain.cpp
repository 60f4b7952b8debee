#include "Entry.h"
#include "Pendravine.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The full command line, program path included: "-delay" is searched there.
    return runEntry(instance, GetCommandLineW(),
                    [](HINSTANCE inst) { return std::make_unique<Pendravine>(inst); });
}
