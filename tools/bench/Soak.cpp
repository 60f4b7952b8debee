#include "Soak.h"

#include "Clock.h"
#include "FakeAudio.h"
#include "Page.h"
#include "Pendravine.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace soak {
namespace {

// One round of 250 frames, repeated by the emulator.
constexpr const wchar_t* schedule =
    L"down@10, ok@20, ok@40, right@50, up@55-60, down@62-67, right@70, right@75, "  // statistics page
    L"menu@80, down@95, up@100, right@110, down@125, up@130, left@140, cancel@155, "  // menus and back
    L"menu@170, down@180, ok@185, "                                                 // another default device
    L"menu@200, right@215, menu@230";                                               // options, then Menu
constexpr const wchar_t* roundFrames = L"250";

// A thread of the system or of the audio service may hold a handle for a
// moment: the least of a few readings is what the application itself holds.
ProcessResources settled() {
    ProcessResources least = ProcessResources::now();
    for (int i = 0; i < 4; ++i) {
        Sleep(20);
        ProcessResources r = ProcessResources::now();
        if (r.handles < least.handles) least.handles = r.handles;
        if (r.gdiObjects < least.gdiObjects) least.gdiObjects = r.gdiObjects;
        if (r.userObjects < least.userObjects) least.userObjects = r.userObjects;
    }
    return least;
}

class NoSleepClock : public Tiravo::Clock {
public:
    int64_t nowMs() override { return now; }
    void sleepMs(int64_t ms) override { now += ms; }
    int64_t now = 1'000'000;
};

// Last in the page list: counts frames, reads the resources and ends the run.
class ProbePage : public Tiravo::Page {
public:
    ProbePage(Tiravo::App* app, uint64_t frames, uint64_t firstFrame, uint32_t warmUpMs, Result& result)
        : Page(L"soak probe", app),
          frames(frames),
          firstFrame(firstFrame),
          warmUpMs(warmUpMs),
          started(GetTickCount64()),
          result(result) {}
    void loadResources(Tiravo::Canvas*) override {}
    bool update(bool, const Tiravo::ButtonState*) override {
        ++result.frames;
        if (result.frames % 250 == 0) result.handleTrail.push_back(ProcessResources::now().handles);
        if (!firstTaken && result.frames >= firstFrame && GetTickCount64() - started >= warmUpMs) {
            result.first = settled();
            result.firstFrame = result.frames;
            firstTaken = true;
        }
        if (!firstTaken || result.frames < result.firstFrame + (frames - firstFrame)) return true;
        result.last = settled();
        return false;
    }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {}

private:
    uint64_t frames, firstFrame;
    uint32_t warmUpMs;
    uint64_t started;
    bool firstTaken = false;
    Result& result;
};

std::wstring documentsFolder() {
    wchar_t path[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return path;
}

std::set<std::wstring> pictures(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.insert(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

Result run(uint64_t frames, uint64_t firstFrame, uint32_t warmUpMs) {
    SetEnvironmentVariableW(L"LCDEMU_MODE", L"script");
    SetEnvironmentVariableW(L"LCDEMU_INIT", L"accept");
    SetEnvironmentVariableW(L"LCDEMU_BUTTONS", schedule);
    SetEnvironmentVariableW(L"LCDEMU_REPEAT", roundFrames);
    SetEnvironmentVariableW(L"LCDEMU_CAPTURE_DIR", nullptr);
    SetEnvironmentVariableW(L"LCDEMU_LOG", nullptr);

    const std::wstring documents = documentsFolder();
    const std::set<std::wstring> before = pictures(documents);

    Result result;
    NoSleepClock clock;
    Tiravo::Clock* previous = Tiravo::setClock(&clock);
    CoInitialize(nullptr);
    {
        fakeaudio::AudioSystem audio;
        auto& speakers = audio.addOutput(L"{soak.speakers}", {0.5f, 0.5f});
        audio.addOutput(L"{soak.headphones}", {0.3f, 0.3f});
        audio.enumerator->defaultOutput = 0;
        audio.addMicrophone(false);

        Pendravine app(GetModuleHandleW(nullptr));
        app.addPage(new ProbePage(&app, frames, firstFrame, warmUpMs, result), false);

        // The audio service's thread: a notification every millisecond or so.
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> notifications{0};
        fakeaudio::EndpointVolume* volume = speakers.volume.get();  // the audio system outlives the thread
        std::thread service([&] {
            for (uint32_t i = 0; !stop.load(); ++i) {
                float level = static_cast<float>(i % 101) / 100.0f;
                volume->deliver({level, 1.0f - level}, level, (i & 64) != 0, GUID_NULL);
                ++notifications;
                Sleep(1);
            }
        });
        app.run();
        stop = true;
        service.join();
        result.notifications = notifications;
    }
    CoUninitialize();
    result.simulatedMs = clock.now - 1'000'000;
    Tiravo::setClock(previous);

    for (const std::wstring& name : pictures(documents))
        if (!before.count(name)) {
            ++result.screenshots;
            DeleteFileW((documents + L"\\" + name).c_str());
        }
    return result;
}

}  // namespace soak
