#include "TestSupport.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>

namespace testsupport {

bool nearRgb(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}


std::tm calendarTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::wstring binDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring binFile(const std::wstring& name) { return binDir() + L"\\" + name; }

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string toUtf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n, nullptr, nullptr);
    return s;
}

namespace {

void removeTree(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = dir + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

}  // namespace

TempDir::TempDir(const std::wstring& tag) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    for (;;) {
        path_ = std::wstring(base) + L"pendravine-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter);
        if (CreateDirectoryW(path_.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
    }
}

TempDir::~TempDir() { removeTree(path_); }

std::optional<std::string> readFile(const std::wstring& path) {
    Tiravo::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
}

std::vector<std::wstring> listFiles(const std::wstring& dir, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\" + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

EnvVar::EnvVar(std::wstring name, std::optional<std::wstring> value) : name_(std::move(name)) {
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(buffer, n);
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
}

EnvVar::~EnvVar() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

RegistryValue::RegistryValue(HKEY root, std::wstring subkey, std::wstring valueName)
    : root_(root), subkey_(std::move(subkey)), valueName_(std::move(valueName)) {
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(root_, subkey_.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), valueName_.c_str(), nullptr, &oldType_, nullptr, &size) != ERROR_SUCCESS)
        return;
    oldData_.resize(size);
    if (RegQueryValueExW(key.get(), valueName_.c_str(), nullptr, &oldType_, oldData_.data(), &size) ==
        ERROR_SUCCESS) {
        oldData_.resize(size);
        existed_ = true;
    }
}

RegistryValue::~RegistryValue() {
    if (existed_)
        setRaw(oldType_, oldData_.data(), static_cast<DWORD>(oldData_.size()));
    else
        remove();
}

void RegistryValue::setString(const std::wstring& text) {
    setRaw(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void RegistryValue::setRaw(DWORD type, const void* data, DWORD size) {
    Tiravo::UniqueKey key;
    if (RegCreateKeyExW(root_, subkey_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        std::abort();
    RegSetValueExW(key.get(), valueName_.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

void RegistryValue::remove() {
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(root_, subkey_.c_str(), 0, KEY_WRITE, key.put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.get(), valueName_.c_str());
}

RegistryKeyGuard::RegistryKeyGuard(HKEY root, std::wstring subkey)
    : root_(root), subkey_(std::move(subkey)), existed_(registryKeyExists(root_, subkey_)) {}

RegistryKeyGuard::~RegistryKeyGuard() {
    if (existed_) return;
    // RegDeleteTreeW empties the key; the key itself goes after.
    RegDeleteTreeW(root_, subkey_.c_str());
    RegDeleteKeyW(root_, subkey_.c_str());
}

std::optional<std::vector<BYTE>> registryData(HKEY root, const std::wstring& subkey, const std::wstring& name,
                                              DWORD& type, REGSAM view) {
    Tiravo::UniqueKey key;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return data;
}

std::optional<std::wstring> registryString(HKEY root, const std::wstring& subkey, const std::wstring& name,
                                           REGSAM view) {
    DWORD type = 0;
    auto data = registryData(root, subkey, name, type, view);
    if (!data || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(data->data()), data->size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

std::optional<DWORD> registryDword(HKEY root, const std::wstring& subkey, const std::wstring& name, REGSAM view) {
    DWORD type = 0;
    auto data = registryData(root, subkey, name, type, view);
    if (!data || type != REG_DWORD || data->size() != sizeof(DWORD)) return std::nullopt;
    DWORD value = 0;
    memcpy(&value, data->data(), sizeof value);
    return value;
}

bool registryKeyExists(HKEY root, const std::wstring& subkey, REGSAM view) {
    Tiravo::UniqueKey key;
    return RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) == ERROR_SUCCESS;
}

bool fileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool writeFile(const std::wstring& path, const std::string& content) {
    Tiravo::UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
           written == content.size();
}

LcdRegistration::LcdRegistration()
    : value_(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\{D0E790A5-01A7-49AE-AE0B-E986BDD0C21B}\\ServerBinary",
             L"") {}

void LcdRegistration::useLibrary(const std::wstring& path) { value_.setString(path); }

std::vector<EmulatorCall> readEmulatorLog(const std::wstring& path) {
    std::vector<EmulatorCall> calls;
    auto content = readFile(path);
    if (!content) return calls;
    std::istringstream lines(*content);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        EmulatorCall c;
        if (!(fields >> c.timeMs >> c.call)) continue;
        std::getline(fields, c.rest);
        if (!c.rest.empty() && c.rest.front() == ' ') c.rest.erase(0, 1);
        calls.push_back(c);
    }
    return calls;
}

ScriptedLcd::ScriptedLcd(const std::wstring& tag)
    : dir_(tag),
      mode_(L"LCDEMU_MODE", L"script"),
      init_(L"LCDEMU_INIT", L"accept"),
      log_(L"LCDEMU_LOG", dir_.file(L"lcd.log")) {
    lcd_.useEmulator();
}

std::vector<EmulatorCall> ScriptedLcd::calls(const std::string& name) const {
    std::vector<EmulatorCall> found;
    for (auto& c : readEmulatorLog(logPath()))
        if (name.empty() || c.call == name) found.push_back(c);
    return found;
}

double preciseSystemTimeMs() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return static_cast<double>(t.QuadPart) / 10000.0;
}

ChildProcess::ChildProcess(const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return;
    CloseHandle(info.hThread);
    process_.reset(info.hProcess);
    id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::running() const {
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::wait(DWORD timeoutMs) {
    if (!process_ || WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

void ChildProcess::kill() {
    if (running()) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 5000);
    }
}

namespace {

struct WindowSearch {
    DWORD pid;
    const std::wstring* caption;
    HWND found;
    const std::wstring* windowClass = nullptr;
};

BOOL CALLBACK matchClass(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->pid) return TRUE;
    wchar_t name[256];
    int n = GetClassNameW(window, name, 256);
    if (std::wstring(name, n) != *search->windowClass) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (search->pid != 0 && owner != search->pid) return TRUE;
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t text[512];
    int n = GetWindowTextW(window, text, 512);
    if (std::wstring(text, n) != *search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK collectStatic(HWND child, LPARAM param) {
    wchar_t cls[32];
    GetClassNameW(child, cls, 32);
    if (_wcsicmp(cls, L"Static") != 0) return TRUE;
    wchar_t text[4096];
    int n = GetWindowTextW(child, text, 4096);
    auto* out = reinterpret_cast<std::wstring*>(param);
    if (n > static_cast<int>(out->size())) out->assign(text, n);
    return TRUE;
}

}  // namespace

// Looks through the top-level windows until one matches or the time is up.
static HWND pollWindows(WindowSearch search, WNDENUMPROC match, DWORD timeoutMs) {
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        search.found = nullptr;
        EnumWindows(match, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

HWND waitForWindow(DWORD pid, const std::wstring& caption, DWORD timeoutMs) {
    return pollWindows(WindowSearch{pid, &caption, nullptr}, matchWindow, timeoutMs);
}

HWND waitForWindowOfClass(DWORD pid, const std::wstring& windowClass, DWORD timeoutMs) {
    return pollWindows(WindowSearch{pid, nullptr, nullptr, &windowClass}, matchClass, timeoutMs);
}

std::wstring messageBoxText(HWND box) {
    // Message boxes keep their text in the static control 0xFFFF; fall back
    // to the longest static text.
    wchar_t text[4096];
    int n = GetDlgItemTextW(box, 0xFFFF, text, 4096);
    if (n > 0) return std::wstring(text, n);
    std::wstring longest;
    EnumChildWindows(box, collectStatic, reinterpret_cast<LPARAM>(&longest));
    return longest;
}

void pressButton(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

BoxWatcher::BoxWatcher(std::wstring caption, int button, DWORD timeoutMs)
    : caption_(std::move(caption)), button_(button), timeoutMs_(timeoutMs) {
    thread_.reset(CreateThread(nullptr, 0, threadMain, this, 0, nullptr));
}

BoxWatcher::~BoxWatcher() { result(); }

std::optional<SeenBox> BoxWatcher::result() {
    if (thread_) {
        WaitForSingleObject(thread_.get(), INFINITE);
        thread_.reset();
    }
    return seen_;
}

DWORD WINAPI BoxWatcher::threadMain(void* param) {
    auto* self = static_cast<BoxWatcher*>(param);
    HWND box = waitForWindow(GetCurrentProcessId(), self->caption_, self->timeoutMs_);
    if (!box) return 0;
    SeenBox seen;
    seen.caption = self->caption_;
    seen.text = messageBoxText(box);
    self->seen_ = seen;
    pressButton(box, self->button_);
    return 0;
}

}  // namespace testsupport
