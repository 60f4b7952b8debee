#pragma once

#include <cstdint>
#include <string>

// Milliseconds to wait at start-up for the "-delay" option: the first
// "-delay" anywhere in the command line (the program path included), then a
// base-10 number as wcstol reads it. No number, a negative one or one outside
// 32 bits means no delay.
int64_t startDelayMs(const std::wstring& commandLine);

