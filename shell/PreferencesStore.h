#pragma once
// The user's preferences, one typed value each under the program's own key of
// the current user ("Software\Pendravine"). A missing, wrongly typed or
// out-of-range value reads as its default and is left as it is: only a save
// writes, so a bad value never costs another setting. The uninstaller removes
// the key with the Run entry.

#include "Preferences.h"

constexpr const wchar_t* preferencesKeyPath = L"Software\\Pendravine";

// The stored preferences; defaults for whatever is missing or unusable,
// every default when the key cannot be opened.
Preferences readPreferences();

// Writes every value; false when the key cannot be made or a value not set.
bool writePreferences(const Preferences& preferences);
