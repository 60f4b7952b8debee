// The choice of card over readers of our own: when the chosen card is read,
// when Automatic stands in, and how often the cards are listed.
#include "GpuChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the fake cards do, shared by every reader made.
struct Bench {
    std::map<std::wstring, bool> present;    // identity: in the machine
    std::map<std::wstring, bool> answering;  // identity: gives figures
    std::map<std::wstring, int> failedOpens;  // identity: opens to fail, a driver not ready yet
    int listings = 0;
    int liveReaders = 0;
    int mostLive = 0;
    std::vector<std::wstring> opened;
};

class FakeReader : public GpuVendor {
public:
    FakeReader(Bench& bench, std::wstring identity) : bench(bench), identity(std::move(identity)) {
        bench.mostLive = std::max(bench.mostLive, ++bench.liveReaders);
        bench.opened.push_back(this->identity);
    }
    ~FakeReader() override { --bench.liveReaders; }
    bool init() override { return true; }
    GpuStats getStats() override {
        GpuStats stats;
        if (!bench.present[identity] || !bench.answering[identity]) return stats;
        stats.load = 10;
        stats.hasLoad = true;
        return stats;
    }
    std::wstring getName() override { return L"Card " + identity; }

private:
    Bench& bench;
    std::wstring identity;
};

class Choice : public testing::Test {
protected:
    Choice() {
        for (const wchar_t* id : {L"a", L"b"}) bench.present[id] = bench.answering[id] = true;
    }

    std::unique_ptr<GpuChoice> make() {
        auto list = [this] {
            ++bench.listings;
            std::vector<GpuCard> cards;
            for (const auto& [id, here] : bench.present)
                if (here) {
                    std::wstring identity = id;
                    cards.push_back({identity, L"Card " + identity, [this, identity]() -> std::unique_ptr<GpuVendor> {
                                         if (bench.failedOpens[identity] > 0) {
                                             --bench.failedOpens[identity];
                                             return nullptr;
                                         }
                                         return std::make_unique<FakeReader>(bench, identity);
                                     }});
                }
            return cards;
        };
        // Automatic reads the first card there is, as the vendor order does.
        auto automatic = [this]() -> std::unique_ptr<GpuVendor> {
            for (const auto& [id, here] : bench.present)
                if (here) return std::make_unique<FakeReader>(bench, id);
            return nullptr;
        };
        return std::make_unique<GpuChoice>(list, automatic);
    }

    void cycles(GpuChoice& choice, int n) {
        for (int i = 0; i < n; ++i) choice.read();
    }

    Bench bench;
};

constexpr int every = GpuChoice::recheckCycles;

}  // namespace

TEST_F(Choice, AutomaticReadsTheFirstCardAndNeverListsThem) {
    auto choice = make();
    EXPECT_EQ(choice->name(), L"Card a");
    EXPECT_FALSE(choice->following());
    bench.present[L"a"] = false;  // even a card that stops answering
    cycles(*choice, every * 3);
    EXPECT_EQ(bench.listings, 0);
    EXPECT_EQ(choice->name(), L"Card a");
}

TEST_F(Choice, AChosenCardThatAnswersIsReadWithoutLookingAgain) {
    auto choice = make();
    choice->choose(L"b");
    EXPECT_TRUE(choice->following());
    EXPECT_EQ(choice->name(), L"Card b");
    EXPECT_EQ(choice->read().load, 10u);
    cycles(*choice, every * 3);
    EXPECT_EQ(bench.listings, 1) << "once, to find it";
    EXPECT_EQ(bench.mostLive, 1) << "the old reader goes before the next comes";
}

TEST_F(Choice, AChosenCardGoneFallsBackAndIsTakenAgainWhenBack) {
    auto choice = make();
    choice->choose(L"b");
    choice->takeChange();

    bench.present[L"b"] = false;
    cycles(*choice, 1);  // this cycle finds it silent
    cycles(*choice, every - 1);
    EXPECT_TRUE(choice->following()) << "not looked for before its time";
    EXPECT_EQ(bench.listings, 1);
    cycles(*choice, 1);
    EXPECT_EQ(bench.listings, 2);
    EXPECT_FALSE(choice->following());
    EXPECT_EQ(choice->name(), L"Card a") << "Automatic meanwhile";
    EXPECT_TRUE(choice->takeChange());
    EXPECT_FALSE(choice->takeChange());

    cycles(*choice, every * 2);
    EXPECT_EQ(bench.listings, 4) << "looked for at the modest rate while gone";
    EXPECT_EQ(choice->name(), L"Card a");

    bench.present[L"b"] = true;
    cycles(*choice, every);
    EXPECT_TRUE(choice->following());
    EXPECT_EQ(choice->name(), L"Card b");
    EXPECT_TRUE(choice->takeChange());
    EXPECT_EQ(bench.mostLive, 1);
}

TEST_F(Choice, AChosenCardMissingAtTheStartWaitsBehindAutomatic) {
    bench.present[L"b"] = false;
    auto choice = make();
    choice->choose(L"b");
    EXPECT_FALSE(choice->following());
    EXPECT_EQ(choice->name(), L"Card a");
    bench.present[L"b"] = true;
    cycles(*choice, every);
    EXPECT_EQ(choice->name(), L"Card b");
}

TEST_F(Choice, AChosenCardThatFailsToOpenIsTriedAgain) {
    bench.failedOpens[L"b"] = 1;
    auto choice = make();
    choice->choose(L"b");
    EXPECT_FALSE(choice->following());
    EXPECT_EQ(choice->name(), L"Card a") << "Automatic meanwhile";
    cycles(*choice, every);
    EXPECT_TRUE(choice->following());
    EXPECT_EQ(choice->name(), L"Card b");
    EXPECT_EQ(bench.listings, 2);
}

TEST_F(Choice, ACardThereButSilentIsKeptAndNotListedAgain) {
    auto choice = make();
    choice->choose(L"b");
    bench.answering[L"b"] = false;  // a card between two readings, or one with no sensors
    cycles(*choice, every * 10 + 1);
    EXPECT_TRUE(choice->following());
    EXPECT_EQ(choice->name(), L"Card b");
    EXPECT_EQ(bench.listings, 2) << "looked for once, found, kept";

    // Once it has answered, falling silent again is a new question.
    bench.answering[L"b"] = true;
    cycles(*choice, every * 2);
    EXPECT_EQ(bench.listings, 2) << "no looks while it answers";
    bench.present[L"b"] = false;
    cycles(*choice, every + 1);
    EXPECT_EQ(bench.listings, 3);
    EXPECT_FALSE(choice->following()) << "taken out: Automatic stands in";
}

TEST_F(Choice, NoCardAtAllAndBackToAutomatic) {
    bench.present[L"a"] = bench.present[L"b"] = false;
    auto choice = make();
    EXPECT_FALSE(choice->hasReader());
    EXPECT_EQ(choice->read(), GpuStats{});
    choice->choose(L"b");
    EXPECT_FALSE(choice->hasReader());
    EXPECT_TRUE(choice->name().empty());

    bench.present[L"a"] = bench.present[L"b"] = true;
    choice->choose(L"");
    EXPECT_FALSE(choice->following());
    EXPECT_EQ(choice->name(), L"Card a");
}
