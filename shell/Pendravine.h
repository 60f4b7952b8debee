#pragma once

#include "App.h"

#include <memory>

class SystemInfo;

// The applet's application object: the collector and the three pages.
class Pendravine : public Tiravo::App {
public:
    explicit Pendravine(HINSTANCE instance);
    ~Pendravine() override;

    void onMenuCommand(int32_t id) override;
    // Fresh figures in the first frame, not at the collector's next turn.
    void onDisplaysBack() override;

    // Never null after construction.
    SystemInfo* getSystemInfo() const { return systemInfo.get(); }

private:
    std::unique_ptr<SystemInfo> systemInfo;
};
