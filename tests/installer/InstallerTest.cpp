// The installer, run silently (as an administrator's script runs it), and the
// installed program it leaves behind.
#include "SettingsDialogDriver.h"
#include "TestSupport.h"
#include "Version.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using testsupport::ChildProcess;
using testsupport::fileExists;
using testsupport::registryDword;
using testsupport::registryKeyExists;
using testsupport::registryString;
using testsupport::SettingsDialogDriver;
using testsupport::toWide;

namespace {

constexpr DWORD timeoutMs = 60000;
const std::wstring installKey = L"Software\\Pendravine";
const std::wstring uninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pendravine";
const std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring version = toWide(PENDRAVINE_VERSION_TEXT);

std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) result = path;
    CoTaskMemFree(path);
    return result;
}

std::wstring shortcutPath() { return knownFolder(FOLDERID_CommonPrograms) + L"\\Pendravine.lnk"; }

std::wstring shortcutTarget(const std::wstring& path) {
    Tiravo::ComPtr<IShellLinkW> link;
    Tiravo::ComPtr<IPersistFile> file;
    wchar_t target[MAX_PATH] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.putVoid())) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.putVoid())) &&
        SUCCEEDED(file->Load(path.c_str(), STGM_READ)))
        link->GetPath(target, MAX_PATH, nullptr, 0);
    return target;
}

bool folderExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FILETIME lastWrite(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

struct VersionInfo {
    std::wstring fixedFileVersion;
    std::wstring fileVersion;
    std::wstring productVersion;
    std::wstring productName;
    std::wstring description;
};

VersionInfo versionOf(const std::wstring& path) {
    VersionInfo info;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return info;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        info.fixedFileVersion = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
        length < sizeof *translation)
        return info;
    wchar_t block[64];
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        std::wstring query = std::wstring(block) + name;
        if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars) || !value)
            return std::wstring();
        return std::wstring(value);
    };
    info.fileVersion = text(L"FileVersion");
    info.productVersion = text(L"ProductVersion");
    info.productName = text(L"ProductName");
    info.description = text(L"FileDescription");
    return info;
}

// Opens the tray menu as a right-click does and picks the item at position.
bool chooseTrayItem(DWORD pid, HWND window, int position) {
    PostMessageW(window, WM_APP, 1, WM_RBUTTONDOWN);
    for (int i = 0; i < 400; ++i) {
        HWND popup = FindWindowW(L"#32768", nullptr);
        DWORD owner = 0;
        if (popup) GetWindowThreadProcessId(popup, &owner);
        if (popup && owner == pid && IsWindowVisible(popup)) {
            for (int k = 0; k <= position; ++k) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
            return true;
        }
        Sleep(25);
    }
    return false;
}

class Installer : public testing::Test {
protected:
    Installer() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        lcd.remove();
        removeInstallation(defaultFolder());
    }
    ~Installer() override {
        for (auto& folder : folders) removeInstallation(folder);
        removeInstallation(defaultFolder());
        CoUninitialize();
    }

    static std::wstring defaultFolder() { return knownFolder(FOLDERID_ProgramFiles) + L"\\Pendravine"; }
    static std::wstring setupPath() { return testsupport::binFile(L"Pendravine-" + version + L"-setup.exe"); }
    std::optional<std::wstring> runValue() const { return registryString(HKEY_CURRENT_USER, runKey, L"Pendravine"); }

    // Runs the installer silently, into folder if one is given; its exit code.
    std::optional<DWORD> install(const std::wstring& folder = {}) {
        if (!folder.empty()) folders.push_back(folder);
        ULONGLONG started = GetTickCount64();
        ChildProcess setup(setupPath(), folder.empty() ? L"/S" : L"/S /D=" + folder);
        auto code = setup.wait(timeoutMs);
        std::cout << "installer ran " << (GetTickCount64() - started) << " ms\n";
        return code;
    }

    // Runs the folder's uninstaller silently, as the installed programs list
    // does, and waits for its copy in the temporary folder to finish: its
    // last step removes the list's entry.
    bool uninstall(const std::wstring& folder) {
        ULONGLONG started = GetTickCount64();
        ChildProcess uninstaller(folder + L"\\uninstall.exe", L"/S");
        if (uninstaller.wait(timeoutMs) != std::optional<DWORD>(0)) return false;
        ULONGLONG deadline = started + timeoutMs;
        while (registryKeyExists(HKEY_LOCAL_MACHINE, uninstallKey, KEY_WOW64_64KEY)) {
            if (GetTickCount64() > deadline) return false;
            Sleep(50);
        }
        std::cout << "uninstaller ran " << (GetTickCount64() - started) << " ms\n";
        return true;
    }

    // Whatever a failed test left, gone.
    void removeInstallation(const std::wstring& folder) {
        if (fileExists(folder + L"\\uninstall.exe")) uninstall(folder);
        DeleteFileW((folder + L"\\Pendravine.exe").c_str());
        DeleteFileW((folder + L"\\uninstall.exe").c_str());
        RemoveDirectoryW(folder.c_str());
        DeleteFileW(shortcutPath().c_str());
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, installKey.c_str(), view, 0);
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), view, 0);
        }
    }

    void expectNothingLeft(const std::wstring& folder) {
        EXPECT_FALSE(folderExists(folder));
        EXPECT_FALSE(fileExists(shortcutPath()));
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, installKey, view)) << view;
            EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, uninstallKey, view)) << view;
        }
        EXPECT_EQ(runValue(), std::nullopt);
        EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, installKey));
    }

    testsupport::LcdRegistration lcd;
    testsupport::RegistryValue run{HKEY_CURRENT_USER, runKey, L"Pendravine"};
    // The user's preferences go under the program's own name in the user's hive.
    testsupport::RegistryKeyGuard preferences{HKEY_CURRENT_USER, installKey};
    std::vector<std::wstring> folders;
};

}  // namespace

TEST_F(Installer, InstallsForTheMachineSetsUpStartupUpgradesAndUninstallsWithoutATrace) {
    run.remove();
    ASSERT_TRUE(fileExists(setupPath()));
    ASSERT_EQ(install(), std::optional<DWORD>(0));

    const std::wstring folder = defaultFolder();
    const std::wstring exe = folder + L"\\Pendravine.exe";
    EXPECT_TRUE(fileExists(exe));
    EXPECT_TRUE(fileExists(folder + L"\\uninstall.exe"));
    // The 64-bit program reads the 64-bit view.
    EXPECT_EQ(registryString(HKEY_LOCAL_MACHINE, installKey, L"InstallDir", KEY_WOW64_64KEY), folder);
    EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, installKey, KEY_WOW64_32KEY));
    EXPECT_EQ(shortcutTarget(shortcutPath()), exe);

    auto entry = [&](const wchar_t* name) {
        return registryString(HKEY_LOCAL_MACHINE, uninstallKey, name, KEY_WOW64_64KEY);
    };
    EXPECT_EQ(entry(L"DisplayName"), L"Pendravine");
    EXPECT_EQ(entry(L"DisplayVersion"), version);
    EXPECT_EQ(entry(L"Publisher"), L"Pendravine");
    EXPECT_EQ(entry(L"DisplayIcon"), exe + L",0");
    EXPECT_EQ(entry(L"UninstallString"), L"\"" + folder + L"\\uninstall.exe\"");
    auto kilobytes = registryDword(HKEY_LOCAL_MACHINE, uninstallKey, L"EstimatedSize", KEY_WOW64_64KEY);
    ASSERT_TRUE(kilobytes);
    WIN32_FILE_ATTRIBUTE_DATA exeData{};
    GetFileAttributesExW(exe.c_str(), GetFileExInfoStandard, &exeData);
    EXPECT_GE(*kilobytes, exeData.nFileSizeLow / 1024);

    // Program and installer carry the one version.
    VersionInfo program = versionOf(exe);
    EXPECT_EQ(program.fixedFileVersion, version);
    EXPECT_EQ(program.fileVersion, version);
    EXPECT_EQ(program.productVersion, version);
    EXPECT_EQ(program.productName, L"Pendravine");
    EXPECT_FALSE(program.description.empty());
    EXPECT_EQ(versionOf(setupPath()).productVersion, version);

    // The installed copy, in preview mode: Settings from its tray menu turns
    // start-up on with a delay.
    ChildProcess applet(exe, L"");
    HWND window = testsupport::waitForWindowOfClass(applet.id(), L"TiravoWindow", 20000);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(chooseTrayItem(applet.id(), window, 2));  // Show, About, Settings, Exit
    HWND dialogWindow = testsupport::waitForWindow(applet.id(), L"Settings", 20000);
    ASSERT_NE(dialogWindow, nullptr);
    SettingsDialogDriver dialog(dialogWindow);
    EXPECT_FALSE(dialog.checked());
    dialog.click(SettingsDialogDriver::startupCheckId);
    dialog.typeDelay(L"15");
    dialog.click(SettingsDialogDriver::saveId);
    ASSERT_TRUE(dialog.waitClosed(20000));
    const std::wstring startup = L"\"" + exe + L"\" -delay15";
    EXPECT_EQ(runValue(), startup);
    EXPECT_TRUE(applet.running());
    DWORD hourClock = 1;
    testsupport::RegistryValue preference{HKEY_CURRENT_USER, installKey, L"Clock24Hour"};
    preference.setRaw(REG_DWORD, &hourClock, sizeof(hourClock));

    // Installing again, over the running copy: it is asked to end, and the
    // user's settings stay.
    ASSERT_EQ(install(), std::optional<DWORD>(0));
    EXPECT_EQ(applet.wait(20000), std::optional<DWORD>(0));
    EXPECT_TRUE(fileExists(exe));
    EXPECT_EQ(registryString(HKEY_LOCAL_MACHINE, installKey, L"InstallDir", KEY_WOW64_64KEY), folder);
    EXPECT_EQ(runValue(), startup);
    EXPECT_EQ(registryDword(HKEY_CURRENT_USER, installKey, L"Clock24Hour"), std::optional<DWORD>(1));

    ASSERT_TRUE(uninstall(folder));
    expectNothingLeft(folder);
}

TEST_F(Installer, AChosenFolderAndACopyOnTheLcdThatCannotBeAskedToEnd) {
    testsupport::TempDir base(L"setup");
    const std::wstring folder = base.file(L"Mein Ordner \u00fc \u0416");
    ASSERT_EQ(install(folder), std::optional<DWORD>(0));
    const std::wstring exe = folder + L"\\Pendravine.exe";
    EXPECT_TRUE(fileExists(exe));
    EXPECT_EQ(registryString(HKEY_LOCAL_MACHINE, installKey, L"InstallDir", KEY_WOW64_64KEY), folder);
    EXPECT_FALSE(folderExists(defaultFolder()));

    {
        // On the LCD the copy has no window to send Exit to: a silent
        // installer gives up and leaves the files alone.
        testsupport::ScriptedLcd scripted(L"setup-lcd");
        ChildProcess applet(exe, L"");
        bool started = false;
        for (int i = 0; i < 400 && !started; ++i) {
            started = !scripted.calls("init").empty();
            if (!started) Sleep(50);
        }
        ASSERT_TRUE(started);
        FILETIME before = lastWrite(exe);
        auto code = install(folder);
        ASSERT_TRUE(code);
        EXPECT_NE(*code, 0u);
        EXPECT_TRUE(applet.running());
        FILETIME after = lastWrite(exe);
        EXPECT_EQ(CompareFileTime(&before, &after), 0) << "the running copy was not replaced";
        applet.kill();
    }

    ASSERT_TRUE(uninstall(folder));
    expectNothingLeft(folder);
}

TEST_F(Installer, MovingToAnotherFolderTakesTheStartupCommandAlong) {
    ASSERT_EQ(install(), std::optional<DWORD>(0));
    const std::wstring oldFolder = defaultFolder();
    run.setString(L"\"" + oldFolder + L"\\Pendravine.exe\" -delay20");

    testsupport::TempDir base(L"setup-moved");
    const std::wstring folder = base.file(L"Moved Here");
    ASSERT_EQ(install(folder), std::optional<DWORD>(0));
    EXPECT_FALSE(folderExists(oldFolder)) << "the old copy goes";
    EXPECT_TRUE(fileExists(folder + L"\\Pendravine.exe"));
    EXPECT_EQ(registryString(HKEY_LOCAL_MACHINE, installKey, L"InstallDir", KEY_WOW64_64KEY), folder);
    EXPECT_EQ(registryString(HKEY_LOCAL_MACHINE, uninstallKey, L"UninstallString", KEY_WOW64_64KEY),
              L"\"" + folder + L"\\uninstall.exe\"");
    EXPECT_EQ(runValue(), L"\"" + folder + L"\\Pendravine.exe\" -delay20");

    // The uninstaller, too, asks a running copy to end.
    ChildProcess applet(folder + L"\\Pendravine.exe", L"");
    ASSERT_NE(testsupport::waitForWindowOfClass(applet.id(), L"TiravoWindow", 20000), nullptr);
    ASSERT_TRUE(uninstall(folder));
    EXPECT_EQ(applet.wait(20000), std::optional<DWORD>(0));
    expectNothingLeft(folder);
}
