#include "ProgramRunning.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <vector>

namespace {

constexpr NTSTATUS infoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

}  // namespace

// The system's process list in one call: a snapshot of it costs a section
// made, filled and mapped again for every process walked (under Wine about
// three times the time).
bool programRunning(const wchar_t* const* exeNames, int count) {
    std::vector<BYTE> list(64 * 1024);
    for (;;) {
        ULONG needed = 0;
        NTSTATUS status =
            NtQuerySystemInformation(SystemProcessInformation, list.data(), static_cast<ULONG>(list.size()), &needed);
        if (status == infoLengthMismatch) {
            // Processes may start between the calls: room for some more.
            list.resize(std::max<size_t>(list.size() * 2, needed + 16 * 1024));
            continue;
        }
        if (status < 0) return false;
        break;
    }
    for (size_t at = 0;;) {
        const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(list.data() + at);
        const UNICODE_STRING& image = process->ImageName;
        if (image.Buffer)
            for (int i = 0; i < count; ++i)
                if (CompareStringOrdinal(image.Buffer, image.Length / sizeof(wchar_t), exeNames[i], -1, TRUE) ==
                    CSTR_EQUAL)
                    return true;
        if (process->NextEntryOffset == 0) return false;
        at += process->NextEntryOffset;
    }
}
