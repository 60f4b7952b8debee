#pragma once
// The stand-ins' side of the shared block: opened when the DLL attaches,
// given up when it detaches.

#include "GpuStandIn.h"

#include <windows.h>

namespace gpustandin {

// The test's block, or null when this process has none.
inline Block* openBlock() {
    wchar_t name[128];
    DWORD n = GetEnvironmentVariableW(blockVariable, name, 128);
    if (n == 0 || n >= 128) return nullptr;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (!mapping) return nullptr;
    // The view keeps the mapping alive; the handle is not needed any more.
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Block));
    CloseHandle(mapping);
    return static_cast<Block*>(view);
}

inline void recordAttach(Block* block, ModuleRecord& record, HINSTANCE self) {
    ++record.attaches;
    record.attachSeq = ++block->seq;
    GetModuleFileNameW(self, record.path, 260);
}

inline void recordDetach(Block* block, ModuleRecord& record) {
    ++record.detaches;
    record.detachSeq = ++block->seq;
}

// The DllMain of both stand-ins: on attach use the test's block when there is
// one (else the fallback stays) and record the load; on detach record it and
// give the block up. record is a member of the block in use.
template <typename RecordOf>
void onDllMain(DWORD reason, HINSTANCE self, Block*& shared, Block*& block, RecordOf recordOf) {
    if (reason == DLL_PROCESS_ATTACH) {
        shared = openBlock();
        if (shared) block = shared;
        recordAttach(block, recordOf(), self);
    } else if (reason == DLL_PROCESS_DETACH) {
        recordDetach(block, recordOf());
        if (shared) UnmapViewOfFile(shared);
    }
}

}  // namespace gpustandin
