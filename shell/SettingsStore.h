#pragma once
// The applet's two user settings, kept in the current user's Run list: the
// presence of the value "Pendravine" turns start-up with Windows on, and the
// "-delay" option in its command line holds the start delay. The command line
// names the installed copy, found through the installer's "InstallDir" value.
// Every failure is silent: the operations answer false and change nothing.

#include <cstdint>
#include <string>

// Fills both settings from the Run value; on failure leaves them as they were.
bool readStartupSettings(bool& startWithWindows, uint32_t& delaySeconds);

// Writes (on) or deletes (off) the Run value. Deleting an absent value succeeds.
bool writeStartupSettings(bool startWithWindows, uint32_t delaySeconds);

// The installed executable, "InstallDir" followed by "\Pendravine.exe", when
// that file can be opened for reading.
bool getInstalledExecutablePath(std::wstring& path);

// The start delay a Run command line carries: the digits that follow the first
// "-delay" up to the end of the text; 0 without them, with anything else after
// them, or when they do not fit a signed 32-bit number (as the entry reads it).
uint32_t startupDelayFromCommandLine(const std::wstring& commandLine);

// The Run command line for an executable: the quoted path, then " -delay" and
// the digits unless the delay is 0.
std::wstring startupCommandLine(const std::wstring& executable, uint32_t delaySeconds);
