// The statistics page of the real application with each kind of AMD card
// in the system folder's ADL2 stand-in, against the same page with an NVIDIA
// card that reports the same figures: the graphics row must not differ by a
// pixel.
#include "GpuFixture.h"
#include "MainPage.h"
#include "PageFixture.h"

#include <ostream>
#include <string>
#include <vector>

using namespace gpustandin;

namespace {

// The rows of the graphics panel: graph, memory bar, name, clock,
// temperature and the messages, across the whole width.
constexpr int rowTop = 109, rowBottom = 211;

// Collection cycles with changing figures, so the history graph has a shape.
const CardFigures cycles[] = {
    {37, 1531, 64, 25}, {80, 2600, 71, 50}, {5, 300, 38, 0},   {100, 2950, 88, 75},
    {0, 1200, 45, 100}, {64, 1800, 59, 25}, {23, 2100, 66, 50}, {91, 2750, 80, 75},
};
constexpr char cardName[] = "Test Card 8GB";

struct AmdCard {
    const char* name;
    const wchar_t* library;
    int entries, at, version, shareMemory;
    AdlFunction read;  // the read every cycle must have gone through
};

void PrintTo(const AmdCard& card, std::ostream* out) { *out << card.name; }

const AmdCard cards[] = {
    {"Overdrive6", L"AdlStandIn.dll", 2, 0, 6, 0, AdlCurrentStatusGet},
    {"Overdrive8QueryThirdOfThree", L"AdlStandIn.dll", 3, 2, 8, 0, AdlQueryPMLog},
    {"Overdrive8SharedMemoryOnlySecondOfThree", L"AdlStandInNoQuery.dll", 3, 1, 8, 1, AdlShareMemoryRead},
};

class AmdPanel : public PageFixture, public testing::WithParamInterface<AmdCard> {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ready());
        for (const wchar_t* name : {L"nvapi64.dll", L"atiadlxx.dll"})
            DeleteFileW((StandInHost::systemFolder() + L"\\" + name).c_str());
    }
    void TearDown() override {
        app.reset();  // gives the libraries back before they are removed
        EXPECT_TRUE(host.removeAll());
    }

    // The page after every cycle, from a new application over whatever
    // stand-in is installed; play sets the cycle's figures.
    template <typename Play>
    std::vector<Pixels> run(Play play) {
        start();
        EXPECT_TRUE(info->stats.hasGpu);
        auto* page = app->getMainPage();
        std::vector<Pixels> frames;
        for (const CardFigures& f : cycles) {
            play(f);
            clock.advance(300);
            page->update(true, nullptr);
            drawPage(page, noButtons());
            frames.push_back(surface(page));
        }
        app.reset();
        return frames;
    }

    StandInHost host;
};

}  // namespace

TEST_P(AmdPanel, ShowsTheCardAsAnNvidiaCardWithTheSameFigures) {
    const AmdCard& card = GetParam();

    ASSERT_TRUE(host.install(L"NvapiStandIn.dll", L"nvapi64.dll"));
    NvConfig& n = host.block().nv;
    n.gpuCount = 1;
    setText(n.name, cardName);
    std::vector<Pixels> nvidia = run([&](const CardFigures& f) { playNvidia(n, f); });
    ASSERT_TRUE(host.removeAll());

    ASSERT_TRUE(host.install(card.library, L"atiadlxx.dll"));
    AdlConfig& a = host.block().adl;
    playAdapters(a, card.entries, card.at, card.version);
    setText(a.entry[card.at].name, cardName);
    a.shareMemorySupported = card.shareMemory;
    a.sensorTypes = 8;
    std::vector<Pixels> amd = run([&](const CardFigures& f) { playAmd(a, f); });
    EXPECT_EQ(host.block().adlSeen.calls[card.read], static_cast<int>(std::size(cycles)));
    EXPECT_EQ(host.block().adlSeen.adapterIndex[card.read], card.at);

    ASSERT_EQ(amd.size(), nvidia.size());
    for (size_t i = 0; i < amd.size(); ++i) {
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = rowTop; y <= rowBottom; ++y)
            for (int x = 0; x < 320; ++x)
                if (amd[i].at(x, y) != nvidia[i].at(x, y) && wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        const int pixels = 320 * (rowBottom - rowTop + 1);
        EXPECT_EQ(wrong, 0) << "cycle " << i << ": " << 100.0 * (pixels - wrong) / pixels
                            << " % of the row's pixels right; first difference at x " << firstX << ", y "
                            << firstY;
    }
    // The panel drew a card, not the message of a missing one.
    EXPECT_FALSE(hasColourIn(nvidia.back(), {4, 113, 200, 147}, 0xC8C850));
}

INSTANTIATE_TEST_SUITE_P(Cards, AmdPanel, testing::ValuesIn(cards),
                         [](const testing::TestParamInfo<AmdCard>& info) { return std::string(info.param.name); });
