// What one try at the LCD costs in preview mode: the registry read, the
// library lookup, the entry points and the init call, as the application's
// retry makes them, against whatever the LCD registration names now; and,
// with an LCD that accepts, the connection check LCD mode makes twice a second.
#include "BenchClock.h"
#include "LcdDevice.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "current registration";
    const int tries = 2000;
    std::vector<double> times;
    int connected = 0;
    for (int i = 0; i < tries; ++i) {
        double start = timing::nowUs();
        Tiravo::LcdDevice device;
        if (device.init()) ++connected;
        times.push_back(timing::nowUs() - start);
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    // The first try loads the library; the others find it loaded.
    std::printf("one LCD try (%s): median %.1f us, p99 %.1f us, first %.1f us over %d tries (%d connected);"
                " at one try every 2 s: %.5f %% of a core\n",
                what, timing::median(times), times[times.size() * 99 / 100], first, tries, connected,
                timing::median(times) / 2e6 * 100);
    if (connected == 0) return 0;

    Tiravo::LcdDevice device;
    if (!device.init()) return 0;
    std::vector<double> checks;
    int answeredTrue = 0;
    for (int i = 0; i < tries; ++i) {
        double start = timing::nowUs();
        if (device.sdkReportsConnected()) ++answeredTrue;
        checks.push_back(timing::nowUs() - start);
    }
    std::sort(checks.begin(), checks.end());
    std::printf("one connection check (%s): median %.2f us, p99 %.2f us over %d checks (%d connected);"
                " at two checks a second: %.6f %% of a core\n",
                what, timing::median(checks), checks[checks.size() * 99 / 100], tries, answeredTrue,
                timing::median(checks) * 2 / 1e6 * 100);
    device.shutdown();
    return 0;
}
