#pragma once
// Whether a program of that file name ("HWiNFO64.exe") runs in this session,
// for hints that tell a program that is closed from one that stopped sharing.

// Any of the names, compared without case; false when the process list
// cannot be had.
bool programRunning(const wchar_t* const* exeNames, int count);
using ProgramRunningFn = bool (*)(const wchar_t* const* exeNames, int count);
