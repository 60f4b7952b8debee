#include "ProgramShares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ProgramTimes program(uint64_t id, uint64_t time, const wchar_t* name, int64_t created = 1) {
    return ProgramTimes{id, created, time, name};
}

}  // namespace

TEST(ProgramShares, BusiestProgramsOverAProcessListThatChanges) {
    std::array<BusyProgram, busiestCount> top;
    // 4 processors, 1 s: the whole machine is 40,000,000 units of 100 ns.
    const std::vector<ProgramTimes> before = {program(4, 1'000, L"System"), program(8, 0, L"idle.exe"),
                                              program(12, 5'000'000, L"game.exe"), program(16, 100, L"gone.exe"),
                                              program(20, 9'000'000, L"reused.exe", 1)};
    const std::vector<ProgramTimes> after = {
        program(12, 5'000'000 + 10'000'000, L"game.exe"),  // a whole processor: 25 %
        program(4, 1'000 + 400'000, L"System"),             // 1 %
        program(8, 0, L"idle.exe"),                         // nothing used: not listed
        program(24, 2'000'000, L"new.exe"),                 // started meanwhile: 5 % from its start
        program(20, 40'000, L"other.exe", 2),               // the id of an ended program: 0.1 %
    };
    ASSERT_EQ(busiestPrograms(before, after, 1000, 4, top), 3u);
    EXPECT_EQ(top[0], (BusyProgram{L"game.exe", 250}));
    EXPECT_EQ(top[1], (BusyProgram{L"new.exe", 50}));
    EXPECT_EQ(top[2], (BusyProgram{L"System", 10}));

    // A list that shrank to one, and one whose counter went backwards.
    ASSERT_EQ(busiestPrograms(before, {program(12, 1, L"game.exe"), program(4, 41'000, L"System")}, 1000, 4, top),
              1u);
    EXPECT_EQ(top[0], (BusyProgram{L"System", 1}));
    EXPECT_EQ(top[1], BusyProgram{});

    // Ties by name; a share past the whole machine (counters off) stops at 100 %.
    ASSERT_EQ(busiestPrograms({}, {program(1, 500, L"b"), program(2, 500, L"a"), program(3, 99'999'999'999, L"c")},
                              1000, 1, top),
              3u);
    EXPECT_EQ(top[0], (BusyProgram{L"c", 1000}));
    EXPECT_EQ(top[1].name, L"a");
    EXPECT_EQ(top[2].name, L"b");

    EXPECT_EQ(busiestPrograms(before, after, 0, 4, top), 0u) << "no time passed";
    EXPECT_EQ(busiestPrograms(before, after, 1000, 0, top), 0u) << "no processors";
}

TEST(ProgramShares, AReusedIdIsAnotherProgramCountedFromItsStart) {
    // 4 processors over 1 s; the id 20 ended and a new program took it.
    struct {
        const char* what;
        uint64_t oldTime, newTime;
        int64_t newCreated;
        int32_t tenths;  // -1: not listed
    } cases[] = {
        {"the new one has used less than the old", 9'000'000, 4'000'000, 2, 100},
        {"the new one has used more than the old", 1'000'000, 3'000'000, 2, 75},
        {"the same program", 1'000'000, 3'000'000, 1, 50},
        {"the same program, idle", 1'000'000, 1'000'000, 1, -1},
    };
    std::array<BusyProgram, busiestCount> top;
    for (const auto& c : cases) {
        const std::vector<ProgramTimes> before = {program(20, c.oldTime, L"old.exe", 1)};
        const std::vector<ProgramTimes> after = {program(20, c.newTime, L"new.exe", c.newCreated)};
        const size_t count = busiestPrograms(before, after, 1000, 4, top);
        if (c.tenths < 0) {
            EXPECT_EQ(count, 0u) << c.what;
            continue;
        }
        ASSERT_EQ(count, 1u) << c.what;
        EXPECT_EQ(top[0], (BusyProgram{L"new.exe", c.tenths})) << c.what;
    }
}
