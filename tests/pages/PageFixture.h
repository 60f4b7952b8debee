#pragma once
// The real application object in this process, in preview mode, over an
// audio system of the test's own, with the pages driven frame by frame.

#include "FakeAudio.h"
#include "Page.h"
#include "FakeClock.h"
#include "Pendravine.h"
#include "SystemInfo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// A copy of a bitmap's pixels as 0xAARRGGBB.
class Pixels {
public:
    explicit Pixels(Gdiplus::Bitmap* bitmap);
    uint32_t at(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
    uint32_t rgb(int x, int y) const { return at(x, y) & 0xFFFFFF; }
    bool operator==(const Pixels& other) const = default;

    int width = 0, height = 0;
    std::vector<uint32_t> data;
};

struct Box {
    int left, top, right, bottom;  // both ends included
};
// The smallest box around the pixels that differ; left > right when none do.
Box differences(const Pixels& a, const Pixels& b);
// Whether some pixel in the box is near the colour (each channel within tolerance).
bool hasColourIn(const Pixels& p, Box box, uint32_t rgb, int tolerance = 40);

Tiravo::ButtonState noButtons();
Tiravo::ButtonState pressed(uint8_t Tiravo::ButtonState::*button);

// Processor loads for n processors, each its own and spread over 0..100.
std::vector<int32_t> loadRamp(size_t n);

class PageFixture : public testing::Test {
protected:
    PageFixture();
    ~PageFixture() override;

    // Builds the application; tests first shape the audio system.
    void start();
    // A record that draws as little as possible.
    void blankRecord();
    // One frame of the page alone: update (optional) and draw.
    void drawPage(Tiravo::Page* page, const Tiravo::ButtonState& buttons);
    Pixels surface(Tiravo::Page* page) const { return Pixels(page->getSurface()); }

    // Expected colour of a fill of this colour and alpha over an opaque pixel.
    static uint32_t over(uint32_t below, uint32_t rgb, int alpha);
    static bool isNear(uint32_t a, uint32_t b, int tolerance = 2);

    bool withSpeakers = true;
    testsupport::LcdRegistration lcd;
    FakeClock clock;
    Tiravo::ComApartment com;  // the class objects register only with COM up
    fakeaudio::AudioSystem audio;
    fakeaudio::EndpointVolume* speakers = nullptr;
    fakeaudio::EndpointVolume* microphone = nullptr;
    std::unique_ptr<Pendravine> app;
    SystemInfo* info = nullptr;
};
