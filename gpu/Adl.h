#pragma once
// The part of ADL2 (atiadlxx.dll) the AMD reader uses, declared from AMD's
// published functions and layouts.

#include <cstddef>

namespace adl {

constexpr int Ok = 0;
using Context = void*;
using MallocCallback = void*(__stdcall*)(int size);

constexpr int TextSize = 256;

struct AdapterInfo {
    int iSize;
    int iAdapterIndex;
    char strUDID[TextSize];
    int iBusNumber;
    int iDeviceNumber;
    int iFunctionNumber;
    int iVendorID;
    char strAdapterName[TextSize];
    char strDisplayName[TextSize];
    int iPresent;
    int iExist;
    char strDriverPath[TextSize];
    char strDriverPathExt[TextSize];
    char strPNPString[TextSize];
    int iOSDisplayIndex;
};
static_assert(sizeof(AdapterInfo) == 1572);
static_assert(offsetof(AdapterInfo, strAdapterName) == 280);
static_assert(offsetof(AdapterInfo, iOSDisplayIndex) == 1568);

// Clocks in units of 10 kHz.
struct OD6CurrentStatus {
    int iEngineClock;
    int iMemoryClock;
    int iActivityPercent;
    int iCurrentPerformanceLevel;
    int iCurrentBusSpeed;
    int iCurrentBusLanes;
    int iMaximumBusLanes;
    int iExtValue;
    int iExtMask;
};
static_assert(sizeof(OD6CurrentStatus) == 36);

using MainControlCreateFn = int (*)(MallocCallback callback, int enumConnectedAdapters, Context* context);
using MainControlDestroyFn = int (*)(Context context);
using AdapterActiveGetFn = int (*)(Context context, int adapterIndex, int* status);
using AdapterInfoX2GetFn = int (*)(Context context, AdapterInfo** info);
using Overdrive6TemperatureGetFn = int (*)(Context context, int adapterIndex, int* millidegrees);
using Overdrive6CurrentStatusGetFn = int (*)(Context context, int adapterIndex, OD6CurrentStatus* status);
using NumberOfAdaptersGetFn = int (*)(Context context, int* count);

}  // namespace adl
