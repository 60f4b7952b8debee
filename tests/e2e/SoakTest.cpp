// A short soak of the real application: nothing it holds may grow.
#include "Soak.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// The controller library as the application finds it, loaded before it is:
// a module of that name already in the process is the one the application's
// load returns. Wine's own XInput keeps a thread that looks for devices every
// two seconds, and at one of those looks, now and then, it opens an event it
// keeps; under load that came after the first reading (51 handles, then 52).
// What the soak counts is the application's, so the stand-in answers here.
class StandInController {
public:
    StandInController() : dir(L"soak-xinput") {
        const std::wstring copy = dir.file(L"xinput1_4.dll");
        if (!CopyFileW(testsupport::binFile(L"XInputStandin.dll").c_str(), copy.c_str(), FALSE)) return;
        // Wine takes its own library for that name unless told otherwise;
        // only this load is, the module stays.
        testsupport::RegistryValue order(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"xinput1_4");
        order.setString(L"native");
        module = LoadLibraryW(copy.c_str());
    }
    // Loaded, and ours (Wine's has no such entry point).
    bool loaded() const { return module && GetProcAddress(module, "StandinStateCalls"); }
    // Calls of XInputGetState the stand-in has answered.
    LONG stateCalls() const {
        using Calls = void(WINAPI*)(LONG*, LONG*);
        auto calls = reinterpret_cast<Calls>(reinterpret_cast<void*>(GetProcAddress(module, "StandinStateCalls")));
        LONG all = 0, otherSlots = 0;
        if (calls) calls(&all, &otherSlots);
        return all;
    }

private:
    // The application never frees the library, so the copy stays loaded
    // and its folder stays until the slot is made afresh.
    testsupport::TempDir dir;
    HMODULE module = nullptr;
};

}  // namespace

TEST(Soak, AFewThousandFramesOnEveryPageLeaveNoObjectOrHandleBehind) {
    StandInController controller;
    ASSERT_TRUE(controller.loaded());
    testsupport::LcdRegistration lcd;
    lcd.useEmulator();
    testsupport::EnvVar capture(L"LCDEMU_CAPTURE_DIR", std::nullopt);
    // A leak shows over the 3,000 frames after the first reading (twelve
    // rounds of the schedule).
    soak::Result r = soak::run(4000, 1000);
    ASSERT_EQ(r.frames, r.firstFrame + 3000);
    EXPECT_GT(controller.stateCalls(), 0) << "the collector asked the stand-in for the controller";
    EXPECT_GE(r.screenshots, 1u) << "the schedule took screenshots";
    EXPECT_GT(r.notifications, 0u);
    std::string trail;
    for (uint32_t h : r.handleTrail) trail += std::to_string(h) + " ";
    EXPECT_EQ(r.last.handles, r.first.handles) << "handles every 250 frames: " << trail;
    EXPECT_EQ(r.last.gdiObjects, r.first.gdiObjects);
    EXPECT_EQ(r.last.userObjects, r.first.userObjects);
}
