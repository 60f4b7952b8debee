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

// Overdrive8's power-management log: 256 sensors of {supported, value}.
struct PMLogSensor {
    int supported;
    int value;
};
constexpr int PMLogMaxSensors = 256;
struct PMLogDataOutput {
    int size;
    PMLogSensor sensors[PMLogMaxSensors];
};
static_assert(sizeof(PMLogDataOutput) == 2052);

// Indices into PMLogDataOutput::sensors (ADL_PMLOG_SENSORS).
constexpr int SensorGraphicsClock = 1;      // MHz
constexpr int SensorEdgeTemperature = 8;    // whole degrees Celsius
constexpr int SensorGraphicsActivity = 19;  // percent

struct MemoryInfo2 {
    long long iMemorySize;  // bytes
    char strMemoryType[TextSize];
    long long iMemoryBandwidth;
    long long iHyperMemorySize;
    long long iInvisibleMemorySize;
    long long iVisibleMemorySize;
};
static_assert(sizeof(MemoryInfo2) == 296);
static_assert(offsetof(MemoryInfo2, iMemoryBandwidth) == 264);

constexpr int AmdVendorId = 1002;  // AdapterInfo::iVendorID of AMD's cards

using MainControlCreateFn = int (*)(MallocCallback callback, int enumConnectedAdapters, Context* context);
using MainControlDestroyFn = int (*)(Context context);
using AdapterActiveGetFn = int (*)(Context context, int adapterIndex, int* status);
using AdapterInfoX2GetFn = int (*)(Context context, AdapterInfo** info);
using Overdrive6TemperatureGetFn = int (*)(Context context, int adapterIndex, int* millidegrees);
using Overdrive6CurrentStatusGetFn = int (*)(Context context, int adapterIndex, OD6CurrentStatus* status);
using NumberOfAdaptersGetFn = int (*)(Context context, int* count);

// Entry points of newer drivers; each one may be missing.
using OverdriveCapsFn = int (*)(Context context, int adapterIndex, int* supported, int* enabled, int* version);
using QueryPMLogDataGetFn = int (*)(Context context, int adapterIndex, PMLogDataOutput* data);
using ShareMemorySupportFn = int (*)(Context context, int adapterIndex, int* supported, int option);
using PMLogDeviceCreateFn = int (*)(Context context, int adapterIndex, unsigned int* device);
using PMLogDeviceDestroyFn = int (*)(Context context, unsigned int device);
using PMLogSensorTypesGetFn = int (*)(Context context, int adapterIndex, int* count, int** sensorList);
using ShareMemoryStartFn = int (*)(Context context, int adapterIndex, int sampleRateMs, int count, int* sensorList,
                                   unsigned int* device, void** sharedMemory, int option);
using ShareMemoryReadFn = int (*)(Context context, int adapterIndex, int count, int* sensorList, void** sharedMemory,
                                  PMLogDataOutput* data);
using ShareMemoryStopFn = int (*)(Context context, int adapterIndex, unsigned int* device);
using VramUsageGetFn = int (*)(Context context, int adapterIndex, int* usedMegabytes);
using AdapterInfoGetFn = int (*)(Context context, AdapterInfo* buffer, int bufferBytes);
using MemoryInfo2GetFn = int (*)(Context context, int adapterIndex, MemoryInfo2* info);

}  // namespace adl
