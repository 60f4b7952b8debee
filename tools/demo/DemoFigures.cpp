// Made-up figures for tools/run.sh --demo. Plays Core Temp and an NVIDIA card
// (the tests' Core Temp publisher and GPU stand-in), starts the program named
// on its command line, and lets the figures drift slowly while it runs, so
// every panel shows something and the history graphs fill. Ends with the
// program's exit code, taking the stand-in out of the system folder again.
//   DemoFigures.exe <program> [arguments...]
#include "CoreTempPublisher.h"
#include "StandInHost.h"
#include "UnreadMail.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Everything after our own name on the raw command line.
std::wstring childCommandLine() {
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

// A slow swing between lo and hi: two waves of unrelated periods, so the
// graphs do not repeat every few seconds.
double drift(double seconds, double lo, double hi, double period, double phase) {
    double a = std::sin(seconds * 6.283185 / period + phase);
    double b = std::sin(seconds * 6.283185 / (period * 0.37) + phase * 1.7);
    return lo + (hi - lo) * (0.5 + 0.35 * a + 0.15 * b);
}

template <size_t N>
void setText(char (&out)[N], const char* text) {
    std::memset(out, 0, N);
    std::memcpy(out, text, std::strlen(text) < N ? std::strlen(text) : N);
}

constexpr uint32_t cores = 4;

void publishCpu(CoreTempPublisher& coreTemp, double t) {
    CoreTempSharedData data = CoreTempPublisher::readings(1, cores, "Demo CPU");
    data.multiplier = static_cast<float>(std::round(drift(t, 34.0, 46.0, 53.0, 0.3)));
    data.cpuSpeed = data.multiplier * data.fsbSpeed;
    data.vid = static_cast<float>(std::round(drift(t, 1.10, 1.32, 53.0, 0.3) * 200.0) / 200.0);  // 5 mV steps
    for (uint32_t core = 0; core < cores; ++core) {
        data.temp[core] = static_cast<float>(std::round(drift(t, 38.0, 66.0, 47.0, core * 0.8)));
        data.load[core] = static_cast<uint32_t>(drift(t, 5.0, 90.0, 41.0, core * 0.8));
    }
    // Under Core Temp's mutex, as the reader copies it.
    WaitForSingleObject(coreTemp.mutexHandle(), 1000);
    coreTemp.publish(data);
    ReleaseMutex(coreTemp.mutexHandle());
}

void publishGpu(gpustandin::NvConfig& n, double t) {
    n.load = static_cast<uint32_t>(drift(t, 8.0, 95.0, 37.0, 1.1));
    n.temperature = static_cast<int32_t>(drift(t, 44.0, 78.0, 61.0, 0.2));
    n.clock = static_cast<uint32_t>(drift(t, 1'100.0, 1'900.0, 37.0, 1.1)) * 1000;
    n.curAvailable = static_cast<uint32_t>(drift(t, 2'500'000.0, 6'000'000.0, 73.0, 2.0));
}

// An account of unread mail in the per-user list mail programs keep, for as
// long as the object lives; the list goes again with it if it made the list.
class DemoMail {
public:
    DemoMail() {
        Tiravo::UniqueKey probe;
        madeList = RegOpenKeyExW(HKEY_CURRENT_USER, unreadMailKey, 0, KEY_READ, probe.put()) != ERROR_SUCCESS;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, accountKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                            nullptr) != ERROR_SUCCESS)
            key.reset();
    }
    ~DemoMail() {
        key.reset();
        RegDeleteKeyW(HKEY_CURRENT_USER, accountKey().c_str());
        if (madeList) RegDeleteKeyW(HKEY_CURRENT_USER, unreadMailKey);
    }
    DemoMail(const DemoMail&) = delete;
    DemoMail& operator=(const DemoMail&) = delete;

    void publish(DWORD count) {
        if (key) RegSetValueExW(key.get(), L"MessageCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
    }

    // tools/env.sh finds a leftover one by this name.
    static constexpr const wchar_t* account = L"demo@pendravine.invalid";

private:
    static std::wstring accountKey() { return std::wstring(unreadMailKey) + L"\\" + account; }
    Tiravo::UniqueKey key;
    bool madeList = false;
};

// The program named first on the command line, copied with the disk
// stand-in as pdh.dll into a folder of the prefix's own (its temporary
// folder), so that demonstrations in two prefixes of a clone never share it
// and one that was killed leaves it in its prefix, not in the build folder.
class DemoCopy {
public:
    DemoCopy() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        binFolder = self;
        binFolder.erase(binFolder.find_last_of(L'\\'));
        wchar_t temp[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, temp);
        if (n == 0 || n >= MAX_PATH) return;
        folder = std::wstring(temp, n) + L"pendravine-demo";
        CreateDirectoryW(folder.c_str(), nullptr);
        ok = CopyFileW((binFolder + L"\\PdhStandIn.dll").c_str(), (folder + L"\\pdh.dll").c_str(), FALSE) &&
             CopyFileW((binFolder + L"\\IfTableStandIn.dll").c_str(), (folder + L"\\iphlpapi.dll").c_str(), FALSE);
    }
    ~DemoCopy() {
        if (!program.empty()) DeleteFileW(program.c_str());
        DeleteFileW((folder + L"\\pdh.dll").c_str());
        DeleteFileW((folder + L"\\iphlpapi.dll").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    DemoCopy(const DemoCopy&) = delete;
    DemoCopy& operator=(const DemoCopy&) = delete;
    bool ready() const { return ok; }

    // The command line with its program replaced by the copy.
    std::wstring commandLine(const std::wstring& command) {
        std::wstring first, rest;
        if (!command.empty() && command[0] == L'"') {
            size_t end = command.find(L'"', 1);
            first = command.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
            rest = end == std::wstring::npos ? L"" : command.substr(end + 1);
        } else {
            size_t end = command.find(L' ');
            first = command.substr(0, end);
            rest = end == std::wstring::npos ? L"" : command.substr(end);
        }
        program = folder + first.substr(first.find_last_of(L"\\/"));
        if (!CopyFileW(first.c_str(), program.c_str(), FALSE)) {
            std::fprintf(stderr, "could not copy %ls (%lu)\n", first.c_str(), GetLastError());
            program.clear();
            return command;
        }
        return L"\"" + program + L"\"" + rest;
    }

private:
    std::wstring binFolder, folder, program;
    bool ok = false;
};

// A third of one processor, in bursts, until it goes.
class BusyThread {
public:
    BusyThread() : thread(CreateThread(nullptr, 0, run, this, 0, nullptr)) {}
    ~BusyThread() {
        stop = true;
        if (thread) WaitForSingleObject(thread.get(), 2000);
    }
    BusyThread(const BusyThread&) = delete;
    BusyThread& operator=(const BusyThread&) = delete;

private:
    static DWORD WINAPI run(void* self) {
        auto* busy = static_cast<BusyThread*>(self);
        volatile uint64_t sink = 0;
        while (!busy->stop) {
            ULONGLONG until = GetTickCount64() + 30;
            while (GetTickCount64() < until) sink = sink + 1;
            Sleep(60);
        }
        return 0;
    }
    std::atomic<bool> stop{false};
    Tiravo::UniqueHandle thread;
};

}  // namespace

int main() {
    std::wstring command = childCommandLine();
    if (command.empty()) {
        std::fprintf(stderr, "usage: DemoFigures.exe <program> [arguments...]\n");
        return 2;
    }

    CoreTempPublisher coreTemp;
    if (!coreTemp.ok()) {
        std::fprintf(stderr, "Core Temp's shared data is already published by another program\n");
        return 1;
    }
    gpustandin::StandInHost host;  // names its block in our environment, which the program inherits
    if (!host.ready()) return 1;
    gpustandin::NvConfig& n = host.block().nv;
    n.gpuCount = 1;
    n.dedicated = 8'388'608;  // 8 GB
    n.available = 8'388'608;
    setText(n.name, "Demo GPU");
    setText(n.description, "NVAPI_OK");
    DemoMail mail;
    publishCpu(coreTemp, 0.0);
    publishGpu(n, 0.0);
    mail.publish(3);
    // A library of that name is a real driver's: never replace it. (tools/env.sh
    // has already taken out one left by an interrupted demonstration.)
    const std::wstring vendorLibrary = gpustandin::StandInHost::systemFolder() + L"\\nvapi64.dll";
    if (GetFileAttributesW(vendorLibrary.c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "%ls exists: the demonstration replaces no graphics driver\n", vendorLibrary.c_str());
        return 1;
    }
    if (!host.install(L"NvapiStandIn.dll", L"nvapi64.dll")) {
        std::fprintf(stderr, "could not put the GPU stand-in into the system folder (%lu)\n", GetLastError());
        return 1;
    }

    // This machine has no disk counters under Wine and may carry no traffic
    // the page counts: a copy of the program beside made-up ones (a library
    // beside a program comes before the system's; Wine's own network library
    // only where run.sh says so), in a folder of our own that goes at the end.
    DemoCopy copy;
    if (!copy.ready()) return 1;
    command = copy.commandLine(command);
    // A busy program of its own for the busiest-programs panel.
    BusyThread busy;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "could not start %ls (%lu)\n", command.c_str(), GetLastError());
        return 1;
    }
    Tiravo::UniqueHandle process(info.hProcess), thread(info.hThread);
    ULONGLONG start = GetTickCount64();
    while (WaitForSingleObject(process.get(), 250) == WAIT_TIMEOUT) {
        double t = static_cast<double>(GetTickCount64() - start) / 1000.0;
        publishCpu(coreTemp, t);
        publishGpu(n, t);
        mail.publish(3 + static_cast<DWORD>(t / 45.0) % 4);  // now and then another one
    }
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    return static_cast<int>(code);
}
