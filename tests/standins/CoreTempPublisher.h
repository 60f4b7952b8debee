#pragma once
// Plays Core Temp: publishes readings in its named mapping, guarded by its
// named mutex, for as long as the object lives.

#include "CoreTemp.h"
#include "ScopedWin.h"

#include <windows.h>

#include <cstring>
#include <string>

class CoreTempPublisher {
public:
    explicit CoreTempPublisher(size_t mappingBytes = sizeof(CoreTempSharedData), bool withMutex = true) {
        if (withMutex) mutex.reset(CreateMutexW(nullptr, FALSE, CoreTempProxy::mutexName));
        mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(mappingBytes), CoreTempProxy::mappingName));
        fresh = mapping && GetLastError() != ERROR_ALREADY_EXISTS;
        size = mappingBytes;
    }

    // Created by us, not left over from someone else.
    bool ok() const { return fresh; }

    // Writes the first bytes of the record that fit the mapping.
    void publish(const CoreTempSharedData& data) {
        Tiravo::UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, size));
        if (view) std::memcpy(view.get(), &data, size < sizeof data ? size : sizeof data);
    }

    void remove() {
        mapping.reset();
        mutex.reset();
    }

    HANDLE mutexHandle() const { return mutex.get(); }

    // Readings of `packages` packages of `cores` cores each.
    static CoreTempSharedData readings(uint32_t packages, uint32_t cores, const std::string& name = "Test CPU") {
        CoreTempSharedData data{};
        data.cpuCount = packages;
        data.coreCount = cores;
        for (auto& t : data.tjMax) t = 100;
        std::memcpy(data.cpuName, name.data(), name.size() < sizeof data.cpuName ? name.size() : sizeof data.cpuName);
        data.cpuSpeed = 3600.0f;
        data.fsbSpeed = 100.0f;
        data.multiplier = 36.0f;
        data.vid = 1.25f;
        return data;
    }

private:
    Tiravo::UniqueHandle mutex;
    Tiravo::UniqueHandle mapping;
    size_t size = 0;
    bool fresh = false;
};
