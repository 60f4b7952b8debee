#pragma once
// What this process holds: private memory, kernel handles, GDI objects and
// USER objects. Windows answers GetGuiResources and GetProcessHandleCount;
// Wine answers neither (both give 0), so each figure falls back to a count
// Wine can give: the process's own handle values, its GDI handle table and
// its windows.

#include <cstdint>

struct ProcessResources {
    uint64_t privateBytes = 0;
    uint32_t handles = 0;
    uint32_t gdiObjects = 0;
    uint32_t userObjects = 0;  // under Wine: windows only

    static ProcessResources now();
};
