#pragma once
// What the processor panel says in the place of the figures when a sensor
// program runs but cannot be used, each something the user can do. Short:
// the panel's first line holds about 25 characters.

namespace sourceHints {
constexpr const wchar_t* runAsAdministrator = L"Run LHM as administrator!";   // no processor temperature
constexpr const wchar_t* startWebServer = L"Start LHM's web server!";         // running, its server closed
constexpr const wchar_t* wrongPassword = L"Web server password wrong";        // a 401
constexpr const wchar_t* turnOnSharing = L"HWiNFO: Shared Memory on!";        // HWiNFO stopped sharing
constexpr const wchar_t* every[] = {runAsAdministrator, startWebServer, wrongPassword, turnOnSharing};
}  // namespace sourceHints
