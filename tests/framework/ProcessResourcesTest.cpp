// The process's own resources as the soak and the benchmarks read them.
#include "ProcessResources.h"

#include "ScopedWin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct HandleCase {
    const char* what;
    int open;
    int closedFirst;  // of those, closed again before counting
};

const HandleCase handleCases[] = {
    {"one event", 1, 0},
    {"fifty events", 50, 0},
    // The ones left lie past a long run of free values.
    {"a hundred past a hole of nine hundred", 1000, 900},
};

}  // namespace

TEST(ProcessResources, CountsEveryHandleThisProcessOpensAndNoneItClosed) {
    // The first reading opens what reading needs (the window list's desktop, ...).
    ProcessResources::now();
    for (const HandleCase& c : handleCases) {
        SCOPED_TRACE(c.what);
        const uint32_t before = ProcessResources::now().handles;
        ASSERT_GT(before, 0u) << "no handle counted at all";
        std::vector<Tiravo::UniqueHandle> events;
        for (int i = 0; i < c.open; ++i) {
            events.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            ASSERT_TRUE(events.back());
        }
        for (int i = 0; i < c.closedFirst; ++i) events[i].reset();
        EXPECT_EQ(ProcessResources::now().handles, before + (c.open - c.closedFirst));
        events.clear();
        EXPECT_EQ(ProcessResources::now().handles, before);
    }
}
