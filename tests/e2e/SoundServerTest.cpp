// The applet against Wine's Core Audio over the private sound server that
// tools/env.sh starts: the devices are the server's, changed on the server
// from here with its own command-line client.
#include "SystemInfo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <mmdeviceapi.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ChildProcess;
using testsupport::EnvVar;

namespace {

// The Linux path of a file of this prefix, from Wine's own kernel32.
std::string unixPath(const std::wstring& windowsPath) {
    using Fn = char*(CDECL*)(LPCWSTR);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return {};
    char* path = fn(windowsPath.c_str());
    if (!path) return {};
    std::string result(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

// Runs a shell script on the Linux side (Wine starts Linux programs, with
// this process's environment and so the sound server's address) and returns
// its output, or nullopt when it did not finish in time. Wine gives no handle
// to wait on for such a program: the script leaves a mark when it is done.
class Shell {
public:
    std::optional<std::string> run(const std::string& script, DWORD timeoutMs = 20000) {
        ++runs;
        std::wstring n = std::to_wstring(runs);
        std::wstring scriptFile = dir.file(L"script" + n + L".sh"), output = dir.file(L"output" + n),
                     done = dir.file(L"done" + n);
        std::string body = "exec >'" + unixPath(output) + "' 2>&1\n" + script + "\n: >'" + unixPath(done) + "'\n";
        if (!testsupport::writeFile(scriptFile, body)) return std::nullopt;
        std::wstring command = L"/bin/sh " + testsupport::toWide(unixPath(scriptFile));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            return std::nullopt;
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
            if (testsupport::fileExists(done)) return testsupport::readFile(output).value_or("");
            Sleep(50);
        }
        return std::nullopt;
    }

private:
    testsupport::TempDir dir{L"shell"};
    int runs = 0;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) result.push_back(line);
    return result;
}

// The server's outputs by description, in no particular order.
std::vector<std::string> serverOutputs(Shell& shell) {
    auto out = shell.run("pactl list sinks | sed -n 's/^[[:space:]]*Description: //p'");
    return out ? lines(*out) : std::vector<std::string>{};
}

// The output devices as the applet's collector lists them.
struct Listing {
    std::vector<std::string> names;
    int defaultIndex = -1;
};

// The default output's name, asked of Core Audio directly.
std::string defaultOutputName() {
    Tiravo::ComPtr<IMMDeviceEnumerator> devices;
    Tiravo::ComPtr<IMMDevice> device;
    Tiravo::ComPtr<IPropertyStore> properties;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                devices.putVoid())) ||
        FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, device.put())) ||
        FAILED(device->OpenPropertyStore(STGM_READ, properties.put())))
        return {};
    // PKEY_Device_FriendlyName
    const PROPERTYKEY friendlyName = {
        {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
    PROPVARIANT value;
    PropVariantInit(&value);
    std::string name;
    if (SUCCEEDED(properties->GetValue(friendlyName, &value)) && value.vt == VT_LPWSTR)
        name = testsupport::toUtf8(value.pwszVal);
    PropVariantClear(&value);
    return name;
}

// How many active outputs Core Audio has, asked directly.
int activeOutputs() {
    Tiravo::ComPtr<IMMDeviceEnumerator> devices;
    Tiravo::ComPtr<IMMDeviceCollection> active;
    UINT count = 0;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                devices.putVoid())) ||
        FAILED(devices->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, active.put())) ||
        FAILED(active->GetCount(&count)))
        return -1;
    return static_cast<int>(count);
}

int position(const std::vector<std::string>& names, const std::string& name) {
    auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

Listing collectorListing() {
    Listing listing;
    std::vector<AudioEndpointEntry> devices;
    SystemInfo info;
    info.listOutputDevices(devices, listing.defaultIndex);
    for (const auto& d : devices) listing.names.push_back(testsupport::toUtf8(d.name));
    return listing;
}

// One captured LCD picture of the device page: which rows hold text, and
// which row is the teal one of the device in use.
struct DevicePage {
    std::string bytes;
    uint32_t rgb(int x, int y) const {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + (static_cast<size_t>(y) * 320 + x) * 4;
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    static int rowTop(int row) { return row == 0 ? 36 : 40 + 29 * row; }
    bool hasText(int row) const {
        int top = rowTop(row);
        for (int y = top + 4; y < top + 25 && y < 240; ++y)
            for (int x = 5; x < 300; ++x)
                if (testsupport::nearRgb(rgb(x, y), 0xFFFFFF, 30)) return true;
        return false;
    }
    int textRows() const {
        int rows = 0;
        while (rowTop(rows) + 25 < 240 && hasText(rows)) ++rows;
        return rows;
    }
    // The teal band of the device in use, -1 when no row has it.
    int markedRow() const {
        for (int row = 0; rowTop(row) + 25 < 240; ++row) {
            uint32_t c = rgb(312, rowTop(row) + 2);
            int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (g > r + 50 && b > r + 50) return row;
        }
        return -1;
    }
};

class SoundServer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetEnvironmentVariableW(L"PULSE_SERVER", nullptr, 0), 0u)
            << "no private sound server: run the tests through tools/test.sh";
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        auto info = shell.run("pactl info");
        ASSERT_TRUE(info && info->find("Server Name: ") != std::string::npos)
            << "the sound server does not answer: " << info.value_or("(no answer)");
    }
    void TearDown() override { CoUninitialize(); }

    Shell shell;
    testsupport::ScriptedLcd lcd{L"sound"};
};

}  // namespace

TEST_F(SoundServer, TheCollectorListsEveryOutputOfTheServerByNameAndTheDefault) {
    std::vector<std::string> outputs = serverOutputs(shell);
    ASSERT_GE(outputs.size(), 2u) << "the server has the outputs tools/env.sh gave it";
    Listing listing = collectorListing();
    for (const std::string& name : outputs)
        EXPECT_NE(std::find(listing.names.begin(), listing.names.end(), name), listing.names.end()) << name;
    std::string byDefault = defaultOutputName();
    ASSERT_FALSE(byDefault.empty());
    EXPECT_EQ(listing.defaultIndex, position(listing.names, byDefault)) << byDefault;
}

// Wine's Core Audio lists the devices once per process, when the first
// enumerator is made: an output the server gets later shows from the next
// start on. So the output comes first, then the listings.
TEST_F(SoundServer, TheDevicePageListsTheServersOutputsWithTheDefaultMarked) {
    const std::string added = "Pendravine Test Output";
    auto module = shell.run("pactl load-module module-null-sink sink_name=pendravine_test "
                            "\"sink_properties='device.description=\\\"" + added + "\\\"'\"");
    ASSERT_TRUE(module) << "pactl did not answer";
    std::string moduleId = lines(*module).empty() ? "" : lines(*module).back();
    struct Unload {
        Shell& shell;
        std::string id;
        ~Unload() {
            if (!id.empty()) shell.run("pactl unload-module " + id);
        }
    } unload{shell, moduleId};
    ASSERT_FALSE(moduleId.empty() || moduleId.find_first_not_of("0123456789") != std::string::npos)
        << "the server did not add the output: " << *module;

    // Wine puts a device new to the prefix last in the list of the first
    // process that meets it, and in its registry's order in every later one:
    // one start of the applet files the new output before both listings.
    {
        EnvVar buttons(L"LCDEMU_BUTTONS", L"menu@5, right@17, down@29, down@31, ok@33");
        ChildProcess first(testsupport::binFile(L"Pendravine.exe"), L"");
        ASSERT_EQ(first.wait(60000), std::optional<DWORD>(0));
    }
    Listing listing = collectorListing();
    ASSERT_NE(std::find(listing.names.begin(), listing.names.end(), added), listing.names.end());
    for (const std::string& name : serverOutputs(shell))
        EXPECT_NE(std::find(listing.names.begin(), listing.names.end(), name), listing.names.end()) << name;

    // The list slides in from frame 20 on; then out through the options
    // page's Exit Applet.
    const std::wstring frames = lcd.dir().file(L"frames");
    EnvVar capture(L"LCDEMU_CAPTURE_DIR", frames);
    EnvVar buttons(L"LCDEMU_BUTTONS", L"menu@20, right@45, down@57, down@59, ok@61");
    ChildProcess applet(testsupport::binFile(L"Pendravine.exe"), L"");
    ASSERT_EQ(applet.wait(60000), std::optional<DWORD>(0));

    auto bytes = testsupport::readFile(frames + L"\\frame-000035.bgra");
    ASSERT_TRUE(bytes && bytes->size() == 307200u);
    DevicePage page{*bytes};
    // Seven rows fit on the screen.
    EXPECT_EQ(page.textRows(), std::min(7, activeOutputs()));
    std::string byDefault = defaultOutputName();
    ASSERT_FALSE(byDefault.empty());
    EXPECT_EQ(page.markedRow(), position(listing.names, byDefault)) << byDefault;
}
