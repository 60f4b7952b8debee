#pragma once

#include <ctime>
#include <string>

// "17 March 2024   3:07:09  PM": the date and the 12-hour time of the main
// page's bottom band; empty when a field is outside its range (a failed
// conversion).
std::wstring formatClockText(const std::tm& time);
