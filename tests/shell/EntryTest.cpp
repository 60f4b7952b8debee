#include "App.h"
#include "Entry.h"
#include "FakeClock.h"
#include "Page.h"
#include "SysException.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using testsupport::BoxWatcher;

namespace {

class QuickPage : public Tiravo::Page {
public:
    explicit QuickPage(Tiravo::App* app) : Page(L"main", app) {}
    void loadResources(Tiravo::Canvas*) override {}
    bool update(bool, const Tiravo::ButtonState*) override { return false; }
    void draw(Tiravo::Canvas*, const Tiravo::ButtonState*) override {}
};

// An application whose run ends after one frame, or throws what it is told.
class QuickApp : public Tiravo::App {
public:
    explicit QuickApp(HINSTANCE instance) : App(instance, L"Quick", MAKEINTRESOURCEW(300), 66) {
        setMainPage(new QuickPage(this));
    }
    void onMenuCommand(int32_t) override {}
};

// Each test uses a mutex of its own, so it never meets a running applet.
std::wstring mutexName() {
    return L"PENDRAVINE_TEST_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(GetTickCount64());
}

class Entry : public testing::Test {
protected:
    Entry() { lcd.remove(); }
    testsupport::LcdRegistration lcd;
    FakeClock clock;
    std::wstring mutex = mutexName();
};

}  // namespace

TEST_F(Entry, NormalEndGivesExitCodeZeroAndDestroysTheApp) {
    bool built = false;
    int code = runEntry(GetModuleHandleW(nullptr), L"Pendravine.exe", [&](HINSTANCE instance) {
        built = true;
        return std::make_unique<QuickApp>(instance);
    }, mutex.c_str());
    EXPECT_TRUE(built);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Tiravo::App::current(), nullptr);
    // The mutex was released with the entry.
    Tiravo::UniqueHandle again(CreateMutexW(nullptr, FALSE, mutex.c_str()));
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST_F(Entry, SleepsTheDelayBeforeBuildingTheApp) {
    std::vector<int64_t> sleepsBeforeBuild;
    runEntry(GetModuleHandleW(nullptr), L"Pendravine.exe -delay 15", [&](HINSTANCE instance) {
        sleepsBeforeBuild = clock.sleeps;
        return std::make_unique<QuickApp>(instance);
    }, mutex.c_str());
    EXPECT_EQ(sleepsBeforeBuild, std::vector<int64_t>{15000});
}

TEST_F(Entry, ASecondInstanceIsRefused) {
    Tiravo::UniqueHandle first(CreateMutexW(nullptr, FALSE, mutex.c_str()));
    BoxWatcher box(L"Pendravine Error");
    bool built = false;
    int code = runEntry(GetModuleHandleW(nullptr), L"Pendravine.exe -delay 15", [&](HINSTANCE instance) {
        built = true;
        return std::make_unique<QuickApp>(instance);
    }, mutex.c_str());
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(built);
    EXPECT_TRUE(clock.sleeps.empty()) << "refused before any delay";
    auto seen = box.result();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, L"Pendravine is already running!");
}

TEST_F(Entry, AFrameworkErrorIsShownWithItsTitle) {
    BoxWatcher box(L"Pendravine - Tiravo Init Error");
    int code = runEntry(GetModuleHandleW(nullptr), L"Pendravine.exe", [](HINSTANCE instance) {
        auto app = std::make_unique<QuickApp>(instance);
        throw Tiravo::SysException(L"Cannot initialise COM library", L"Tiravo Init Error");
        return app;
    }, mutex.c_str());
    EXPECT_EQ(code, 1);
    auto seen = box.result();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, L"Cannot initialise COM library");
}

namespace {

class ThrowingPage : public QuickPage {
public:
    using QuickPage::QuickPage;
    bool update(bool, const Tiravo::ButtonState*) override {
        throw Tiravo::SysException(L"Bitmap incorrect size", L"Drawing Error");
    }
};

class ThrowingApp : public Tiravo::App {
public:
    explicit ThrowingApp(HINSTANCE instance) : App(instance, L"Quick", MAKEINTRESOURCEW(300), 66) {
        setMainPage(new ThrowingPage(this));
    }
    ~ThrowingApp() override { destroyed = true; }
    void onMenuCommand(int32_t) override {}
    static inline bool destroyed = false;
};

}  // namespace

TEST_F(Entry, AnErrorFromTheLoopIsShownAfterwardsAndTheAppStillDestroyed) {
    BoxWatcher box(L"Pendravine - Drawing Error");
    int code = runEntry(GetModuleHandleW(nullptr), L"Pendravine.exe",
                        [](HINSTANCE instance) { return std::make_unique<ThrowingApp>(instance); }, mutex.c_str());
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(ThrowingApp::destroyed);
    auto seen = box.result();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, L"Bitmap incorrect size");
}

TEST_F(Entry, AStandardExceptionIsAFatalError) {
    BoxWatcher box(L"Pendravine - Fatal Error");
    int code = runEntry(GetModuleHandleW(nullptr), L"Pendravine.exe", [](HINSTANCE) -> std::unique_ptr<Tiravo::App> {
        throw std::runtime_error("out of patience");
    }, mutex.c_str());
    EXPECT_EQ(code, 1);
    auto seen = box.result();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, L"out of patience");
}
