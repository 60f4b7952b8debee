// The More figures page of the real application, reached with Cancel from
// the statistics page as a user reaches it, frame by frame.
#include "Canvas.h"
#include "MoreFiguresPage.h"
#include "PageFixture.h"

using Tiravo::ButtonState;

namespace {

class MoreFiguresPageTest : public PageFixture {
protected:
    void SetUp() override {
        start();
        page = app->findPage(MoreFiguresPage::pageName);
        ASSERT_NE(page, nullptr);
    }
    void frame(const ButtonState& buttons = ButtonState{}) { app->runFrame(&buttons); }
    // Cancel and the ten frames of the slide.
    void slide() {
        frame(pressed(&ButtonState::cancel));
        for (int i = 0; i < 11; ++i) frame();
    }

    Tiravo::Page* page = nullptr;
};

}  // namespace

TEST_F(MoreFiguresPageTest, FramesWithUnchangedFiguresComposeNothingNew) {
    frame();
    slide();
    ASSERT_EQ(app->getActivePage(), page);
    // The collector's clock stands: the figures change only by the test's hand.
    MoreFigures& more = info->stats.more;
    frame();
    const uint64_t changes = page->surfaceChanges(), compositions = app->getCanvas()->compositionCount();
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(page->surfaceChanges(), changes) << "drawn again with nothing new";
    EXPECT_EQ(app->getCanvas()->compositionCount(), compositions) << "composed and exported again";

    more.uptimeMs += 1000;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(page->surfaceChanges(), changes + 1);
    EXPECT_EQ(app->getCanvas()->compositionCount(), compositions + 1);
}

TEST_F(MoreFiguresPageTest, LeavingThePageEndsTheProcessWalk) {
    frame();
    const MoreFigures& more = info->stats.more;
    EXPECT_EQ(more.programs, MoreFigures::Programs::NotWatched);
    slide();
    ASSERT_EQ(app->getActivePage(), page);
    EXPECT_NE(more.programs, MoreFigures::Programs::NotWatched) << "the process list is read while shown";

    slide();  // back to the statistics page
    ASSERT_EQ(app->getActivePage(), app->getMainPage());
    EXPECT_EQ(more.programs, MoreFigures::Programs::NotWatched);
    // Seconds of collection later, still not watched.
    for (int i = 0; i < 20; ++i) {
        clock.advance(300);
        frame();
    }
    EXPECT_EQ(more.programs, MoreFigures::Programs::NotWatched);
}

TEST_F(MoreFiguresPageTest, AChangeOfTheLoadThresholdsAloneRecoloursTheBars) {
    frame();
    slide();
    ASSERT_EQ(app->getActivePage(), page);
    // The collector's clock stands: nothing but the thresholds changes below.
    MoreFigures& more = info->stats.more;
    more.processorLoads = {0, 0, 0, 0};
    frame();
    const int x = 40, y = 55;  // inside the first of four bars, below half its height
    const uint32_t track = surface(page).at(x, y);
    more.processorLoads = {50, 50, 50, 50};
    frame();
    ASSERT_TRUE(isNear(surface(page).at(x, y), over(track, 0xFF3C00, 200))) << std::hex << surface(page).at(x, y);

    const uint64_t changes = page->surfaceChanges();
    Preferences chosen;  // warning colours stay on
    chosen.cpuLoad = {40, 45};
    info->setPreferences(chosen);
    frame();
    EXPECT_EQ(page->surfaceChanges(), changes + 1);
    EXPECT_TRUE(isNear(surface(page).at(x, y), over(track, 0xEC342C, 200))) << std::hex << surface(page).at(x, y);
}
