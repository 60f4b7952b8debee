#include <gtest/gtest.h>

#include <windows.h>

int main(int argc, char** argv) {
    // An emulator registered for people (the run command) must never open
    // its window inside a test: tests that want the LCD say so themselves.
    SetEnvironmentVariableW(L"LCDEMU_MODE", L"script");
    SetEnvironmentVariableW(L"LCDEMU_INIT", L"refuse");
    // A crash must fail the test, not wait on a Wine debugger dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
