#pragma once
// The running system's sources of the More figures page's readings, over the
// few system calls behind the processor and program readings. A test hands
// its own calls to play what its machine lacks (processor groups, a process
// list of its own); everything else is the system's.

#include "FigureSampler.h"

#include <windows.h>

#include <memory>

struct SystemCalls {
    // NtQuerySystemInformation and NtQuerySystemInformationEx; nullptr where
    // the system has none.
    LONG(NTAPI* query)(ULONG, void*, ULONG, ULONG*) = nullptr;
    LONG(NTAPI* queryEx)(ULONG, void*, ULONG, void*, ULONG, ULONG*) = nullptr;
    WORD(WINAPI* groupCount)() = nullptr;           // GetActiveProcessorGroupCount
    DWORD(WINAPI* processorCount)(WORD) = nullptr;  // GetActiveProcessorCount
};

// The system's own, looked up at run time.
SystemCalls systemCalls();

std::unique_ptr<FigureSources> makeSystemFigureSources(const SystemCalls& calls);
