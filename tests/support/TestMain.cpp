#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

namespace {

// A crash in any thread ends the program with the exception's code; say
// where, with the module, so a crash seen once under load can be placed.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(record->ExceptionAddress), &module))
        GetModuleFileNameA(module, name, sizeof name);
    std::fflush(stdout);
    std::fprintf(stderr, "test program crashed: exception 0x%08lx in thread %lu at %p (%s+0x%llx)",
                 record->ExceptionCode, GetCurrentThreadId(), record->ExceptionAddress, name,
                 static_cast<unsigned long long>(static_cast<const char*>(record->ExceptionAddress) -
                                                 reinterpret_cast<const char*>(module)));
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        std::fprintf(stderr, ", %s 0x%llx",
                     record->ExceptionInformation[0] == 1   ? "writing"
                     : record->ExceptionInformation[0] == 8 ? "executing"
                                                            : "reading",
                     static_cast<unsigned long long>(record->ExceptionInformation[1]));
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int main(int argc, char** argv) {
    // An emulator registered for people (the run command) must never open
    // its window inside a test: tests that want the LCD say so themselves.
    SetEnvironmentVariableW(L"LCDEMU_MODE", L"script");
    SetEnvironmentVariableW(L"LCDEMU_INIT", L"refuse");
    // A crash must fail the test, not wait on a Wine debugger dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
