#pragma once

#include "App.h"

// The applet's application object.
class Pendravine : public Tiravo::App {
public:
    explicit Pendravine(HINSTANCE instance);
    ~Pendravine() override;

    void onMenuCommand(int32_t id) override;

    static constexpr int32_t aboutCommand = 32772;
    static constexpr int32_t settingsCommand = 32773;
};
