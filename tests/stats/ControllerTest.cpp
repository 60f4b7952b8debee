#include "Controller.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(ControllerBattery, TypeAndLevelGiveTheState) {
    struct Case {
        uint8_t type, level;
        ControllerBattery state;
    };
    const Case cases[] = {
        {1, 0, Wired},         {1, 9, Wired},        {2, 0, BatteryEmpty},  {2, 1, BatteryLow},
        {2, 2, BatteryMedium}, {2, 3, BatteryFull},  {3, 0, BatteryEmpty},  {3, 1, BatteryLow},
        {3, 2, BatteryMedium}, {3, 3, BatteryFull},  {2, 4, NoController},  {3, 255, NoController},
        {0, 3, NoController},  {255, 3, NoController}, {4, 3, NoController},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batteryState(c.type, c.level), c.state) << int(c.type) << "/" << int(c.level);
}

namespace {

// The stand-in XInput library, loaded by path, and its controls.
class StandinXInput {
public:
    StandinXInput() : path(testsupport::binFile(L"XInputStandin.dll")), library(path.c_str()) {
        // The library stays loaded while `library` holds it; this handle only looks things up.
        HMODULE module = GetModuleHandleW(path.c_str());
        configure = reinterpret_cast<Configure>(reinterpret_cast<void*>(GetProcAddress(module, "StandinConfigure")));
        stateCalls =
            reinterpret_cast<StateCalls>(reinterpret_cast<void*>(GetProcAddress(module, "StandinStateCalls")));
    }
    using Configure = void(WINAPI*)(int slot, DWORD result, BYTE type, BYTE level);
    using StateCalls = void(WINAPI*)(LONG* all, LONG* otherSlots);

    std::wstring path;
    XInputLibrary library;
    Configure configure = nullptr;
    StateCalls stateCalls = nullptr;
};

}  // namespace

TEST(ControllerBattery, AsksSlotZeroThroughTheLibrarysOrdinals) {
    StandinXInput xinput;
    ASSERT_TRUE(xinput.library.loaded());
    ASSERT_TRUE(xinput.configure && xinput.stateCalls);
    struct Case {
        const char* what;
        int slot;
        DWORD batteryResult;
        BYTE type, level;
        ControllerBattery state;
    };
    const Case cases[] = {
        {"wired", 0, ERROR_SUCCESS, 1, 0, Wired},
        {"alkaline medium", 0, ERROR_SUCCESS, 2, 2, BatteryMedium},
        {"NiMH full", 0, ERROR_SUCCESS, 3, 3, BatteryFull},
        {"NiMH empty", 0, ERROR_SUCCESS, 3, 0, BatteryEmpty},
        {"alkaline low", 0, ERROR_SUCCESS, 2, 1, BatteryLow},
        {"unknown battery", 0, ERROR_SUCCESS, 255, 2, NoController},
        {"battery query fails", 0, ERROR_INVALID_FUNCTION, 1, 0, NoController},
        {"only in slot 1", 1, ERROR_SUCCESS, 1, 0, NoController},
        {"none at all", -1, ERROR_SUCCESS, 1, 0, NoController},
    };
    for (const Case& c : cases) {
        xinput.configure(c.slot, c.batteryResult, c.type, c.level);
        EXPECT_EQ(xinput.library.readBattery(), c.state) << c.what;
        LONG all = 0, otherSlots = 0;
        xinput.stateCalls(&all, &otherSlots);
        EXPECT_EQ(all, 1) << c.what;
        EXPECT_EQ(otherSlots, 0) << c.what;
    }
}

TEST(ControllerBattery, WithoutTheLibraryThereIsNoController) {
    XInputLibrary missing(L"NoSuchXInputLibrary.dll");
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.readBattery(), NoController);
}

TEST(ControllerBattery, OnlyTheSystemFolderIsSearched) {
    // The stand-in lies beside this program, and in the current folder too:
    // by name alone it is never found there.
    wchar_t old[MAX_PATH];
    std::wstring previous(old, GetCurrentDirectoryW(MAX_PATH, old));
    SetCurrentDirectoryW(testsupport::binDir().c_str());
    XInputLibrary planted(L"XInputStandin.dll");
    SetCurrentDirectoryW(previous.c_str());
    EXPECT_FALSE(planted.loaded());
    EXPECT_EQ(GetModuleHandleW(L"XInputStandin.dll"), nullptr);
}

TEST(ControllerBattery, TheLibraryStaysLoadedAfterItsReaderGoes) {
    ASSERT_EQ(GetModuleHandleW(L"xinput1_4.dll"), nullptr) << "nothing else here loads it";
    {
        XInputLibrary system;
        ASSERT_TRUE(system.loaded());
    }
    // Freed, XInput's own thread would run on in unmapped code.
    EXPECT_NE(GetModuleHandleW(L"xinput1_4.dll"), nullptr);
}

TEST(ControllerBattery, TheSystemsXInputReportsNoControllerHere) {
    // The test machines have no game controller.
    XInputLibrary system;
    EXPECT_TRUE(system.loaded());
    EXPECT_EQ(system.readBattery(), NoController);
}
