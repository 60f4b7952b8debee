// The sensor program's cards beside the vendor libraries': the Settings list
// for machines of several kinds, and whose figure the panel shows.
#include "SensorCards.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace.
// It makes a failed list comparison show the three strings.
inline void PrintTo(const CardChoice& c, std::ostream* os) {
    *os << "{" << testing::PrintToString(c.identity) << ", " << testing::PrintToString(c.name) << ", alias "
        << testing::PrintToString(c.alias) << "}";
}
// Compares the alias too, so an expected entry written with two strings demands an empty alias,
// meaning that no card of the program was matched to it.
inline bool operator==(const CardChoice& a, const CardChoice& b) {
    return a.identity == b.identity && a.name == b.name && a.alias == b.alias;
}

namespace {

using T = SensorType;
const std::wstring C = L"\u00B0C";

// A card as the program names it, with a load so that each one counts.
struct Card {
    // An empty id stands for a program that puts its numbering into the device name, as in "GPU
    // [#0]: ...". A filled one is a path such as "/gpu-nvidia/0".
    std::wstring device, id;
    double load;
};

// The set begins with a processor reading, so even a case with no cards checks that the processor
// is not taken for one. The id also picks the load's label, because the two naming styles call it
// differently.
SensorSet setOf(const std::vector<Card>& cards) {
    SensorSet set = {{L"CPU [#0]: AMD Ryzen 7 5800X: Enhanced", L"", T::Temperature, L"CPU (Tctl/Tdie)", C, 52.0}};
    for (const Card& c : cards)
        set.push_back({c.device, c.id, T::Usage, c.id.empty() ? L"GPU Utilization" : L"GPU Core", L"%", c.load});
    return set;
}

}  // namespace

// Runs the vendor libraries' cards and the program's readings through sensorCards and cardChoices,
// and compares the whole list including its order.
TEST(SensorCards, TheSettingsListForEachMachine) {
    struct Case {
        const char* what;
        std::vector<CardName> vendor;
        std::vector<Card> program;
        std::vector<CardChoice> expected;
    };
    const std::wstring rtx = L"NVIDIA GeForce RTX 3070";
    // Vendor cards come first in their own order, and the program's unmatched cards follow. A
    // matched card appears once, under its vendor identity, with the program's identity as its
    // alias. The program's identity is "sensor:" and the bare card name, so "GPU [#1]: Intel Arc
    // A770:" becomes "sensor:Intel Arc A770". Twins are numbered from the second on, with " (2)".
    const std::vector<Case> cases = {
        {"NVIDIA at [#0] and an Intel card at [#1]: both, NVIDIA once",
         {{L"nvapi:" + rtx + L"#0", rtx}},
         {{L"GPU [#0]: NVIDIA GeForce RTX 3070:", L"", 40}, {L"GPU [#1]: Intel Arc A770:", L"", 37}},
         {{L"nvapi:" + rtx + L"#0", rtx, L"sensor:" + rtx}, {L"sensor:Intel Arc A770", L"Intel Arc A770"}}},
        {"the Intel card first in the program",
         {{L"nvapi:" + rtx + L"#0", rtx}},
         {{L"GPU [#0]: Intel Arc A770:", L"", 37}, {L"GPU [#1]: NVIDIA GeForce RTX 3070:", L"", 40}},
         {{L"nvapi:" + rtx + L"#0", rtx, L"sensor:" + rtx}, {L"sensor:Intel Arc A770", L"Intel Arc A770"}}},
        {"no sensor program: the vendor cards alone",
         {{L"nvapi:" + rtx + L"#0", rtx}, {L"pci:1002:73bf:3:0.0", L"AMD Radeon RX 6800"}},
         {},
         {{L"nvapi:" + rtx + L"#0", rtx}, {L"pci:1002:73bf:3:0.0", L"AMD Radeon RX 6800"}}},
        {"no vendor library: every card of the program, by its sensor's name",
         {},
         {{L"GPU [#0]: Intel Arc A770:", L"", 37}, {L"GPU [#1]: Intel UHD Graphics 770:", L"", 5}},
         {{L"sensor:Intel Arc A770", L"Intel Arc A770"},
          {L"sensor:Intel UHD Graphics 770", L"Intel UHD Graphics 770"}}},
        {"an AMD card and the processor's graphics, as LibreHardwareMonitor names them",
         {{L"pci:1002:73bf:3:0.0", L"AMD Radeon RX 6800"}},
         {{L"AMD Radeon RX 6800", L"/gpu-amd/0", 90}, {L"AMD Radeon(TM) Graphics", L"/gpu-amd/1", 3}},
         {{L"pci:1002:73bf:3:0.0", L"AMD Radeon RX 6800", L"sensor:AMD Radeon RX 6800"},
          {L"sensor:AMD Radeon(TM) Graphics", L"AMD Radeon(TM) Graphics"}}},
        {"an older NVIDIA driver's name without the maker",
         {{L"nvapi:GeForce GTX 1080#0", L"GeForce GTX 1080"}},
         {{L"GPU [#0]: NVIDIA GeForce GTX 1080:", L"", 20}},
         {{L"nvapi:GeForce GTX 1080#0", L"GeForce GTX 1080", L"sensor:NVIDIA GeForce GTX 1080"}}},
        {"two identical NVIDIA cards: each with its own of the program's",
         {{L"nvapi:" + rtx + L"#0", rtx}, {L"nvapi:" + rtx + L"#1", rtx}},
         {{rtx, L"/gpu-nvidia/0", 40}, {rtx, L"/gpu-nvidia/1", 60}},
         {{L"nvapi:" + rtx + L"#0", rtx, L"sensor:" + rtx},
          {L"nvapi:" + rtx + L"#1", rtx, L"sensor:" + rtx + L" (2)"}}},
        {"two identical cards only the program reads, told apart",
         {},
         {{L"GPU [#0]: Intel Arc A770:", L"", 37}, {L"GPU [#1]: Intel Arc A770:", L"", 12}},
         {{L"sensor:Intel Arc A770", L"Intel Arc A770"}, {L"sensor:Intel Arc A770 (2)", L"Intel Arc A770 (2)"}}},
        {"the vendor library sees one of two identical cards",
         {{L"nvapi:" + rtx + L"#0", rtx}},
         {{rtx, L"/gpu-nvidia/0", 40}, {rtx, L"/gpu-nvidia/1", 60}},
         {{L"nvapi:" + rtx + L"#0", rtx, L"sensor:" + rtx}, {L"sensor:" + rtx + L" (2)", rtx + L" (2)"}}},
        {"like names of another model stay apart",
         {{L"nvapi:NVIDIA GeForce RTX 3070 Ti#0", L"NVIDIA GeForce RTX 3070 Ti"}},
         {{L"GPU [#0]: NVIDIA GeForce RTX 3070:", L"", 40}},
         {{L"nvapi:NVIDIA GeForce RTX 3070 Ti#0", L"NVIDIA GeForce RTX 3070 Ti"}, {L"sensor:" + rtx, rtx}}},
    };
    for (const Case& c : cases) {
        // Names the failing case, since all of them share one assertion line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cardChoices(c.vendor, sensorCards(setOf(c.program))), c.expected);
    }
}

// The vendor library and the sensor program spell one card differently, and this comparison
// decides whether the list shows it once or twice.
TEST(SensorCards, OneModelWhateverTheCaseMarksSpacingOrMaker) {
    struct Case {
        const wchar_t *vendor, *program;
        bool same;
    };
    // The rows that must not match matter as much as the others. "Ti" is another model, so
    // containing the shorter name is not enough. Two empty names are no match, and neither are two
    // bare makers, although the maker is otherwise allowed to differ.
    const Case cases[] = {
        {L"NVIDIA GeForce RTX 3070", L"NVIDIA GeForce RTX 3070", true},
        {L"GeForce GTX 1080", L"NVIDIA GeForce GTX 1080", true},
        {L"AMD Radeon(TM) RX 6800", L"AMD Radeon RX 6800", true},
        {L"Radeon RX 6800", L"AMD  radeon rx 6800 ", true},
        {L"NVIDIA GeForce RTX 3070", L"NVIDIA GeForce RTX 3070 Ti", false},
        {L"NVIDIA GeForce RTX 3070", L"GPU", false},
        {L"", L"", false},
        {L"NVIDIA", L"AMD", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameModel(c.vendor, c.program), c.same) << testing::PrintToString(std::wstring(c.vendor)) << " / "
                                                           << testing::PrintToString(std::wstring(c.program));
}

TEST(SensorCards, EachCardKeepsItsOwnFiguresAndTwinsTheirPlaces) {
    const std::wstring rtx = L"NVIDIA GeForce RTX 3070";
    // The Intel card sits between the twins, so a twin's place among its namesakes differs from
    // its place in the list: the second RTX 3070 is cards[2], not cards[1].
    SensorSet set = setOf({{rtx, L"/gpu-nvidia/0", 40}, {L"Intel(R) UHD Graphics 770", L"/gpu-intel-integrated/0", 5},
                           {rtx, L"/gpu-nvidia/1", 60}});
    std::vector<SensorCard> cards = sensorCards(set);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].identity, L"sensor:" + rtx);
    EXPECT_EQ(cards[1].identity, L"sensor:Intel(R) UHD Graphics 770");
    EXPECT_EQ(cards[2].identity, L"sensor:" + rtx + L" (2)");
    // The number belongs to the identity alone, which has to be unique; the name for display
    // carries none.
    EXPECT_EQ(cards[2].figures.name, rtx) << "the panel's name stays the card's";
    EXPECT_EQ(cards[0].figures.stats.load, 40u);
    EXPECT_EQ(cards[1].figures.stats.load, 5u);
    EXPECT_EQ(cards[2].figures.stats.load, 60u);
    // The result points into the vector, so it is good only as long as cards is neither changed
    // nor destroyed.
    EXPECT_EQ(findSensorCard(cards, L"sensor:" + rtx + L" (2)"), &cards[2]);
    EXPECT_EQ(findSensorCard(cards, L"sensor:" + rtx + L" (3)"), nullptr);

    // The vendor library's second card of that name is the program's second.
    EXPECT_EQ(sameCard(cards, rtx, 0), &cards[0]);
    // The index counts cards of the same model, not all cards: 0 gives cards[0], 1 passes over the
    // Intel card to cards[2], and 2 finds no third twin and gives null.
    EXPECT_EQ(sameCard(cards, rtx, 1), &cards[2]);
    EXPECT_EQ(sameCard(cards, rtx, 2), nullptr);
    EXPECT_EQ(sameCard(cards, L"AMD Radeon RX 6800", 0), nullptr);
}

TEST(SensorCards, TheVendorsFiguresFirstTheProgramsForWhatItLacks) {
    // The order is load, temperature, memory and clock, the clock in kHz, so 1,545 MHz here. The
    // four flags follow in the same order and tell whether each figure is there.
    const GpuStats program{40, 66, 26, 1'545'000, true, true, true, true};
    struct Case {
        const char* what;
        GpuStats vendor, program, expected;
    };
    // Each figure is chosen by its flag and not by its value. A vendor temperature of 0 with its
    // flag off becomes the program's 66, while a vendor's 0 with its flag on stays 0. Where both
    // flags are off, the merged flag stays off too, and the vendor's other figures are untouched.
    const Case cases[] = {
        {"the vendor gives all", {37, 64, 25, 1'531'000, true, true, true, true}, program,
         {37, 64, 25, 1'531'000, true, true, true, true}},
        {"no temperature from NVAPI", {37, 0, 25, 1'531'000, true, false, true, true}, program,
         {37, 66, 25, 1'531'000, true, true, true, true}},
        {"only video memory", {0, 0, 25, 0, false, false, true, false}, program,
         {40, 66, 25, 1'545'000, true, true, true, true}},
        {"a figure neither gives", {37, 0, 25, 1'531'000, true, false, true, true},
         {40, 0, 0, 0, true, false, false, false}, {37, 0, 25, 1'531'000, true, false, true, true}},
        {"a vendor's zero is a figure", {0, 0, 0, 0, true, true, true, true}, program,
         {0, 0, 0, 0, true, true, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(mergedFigures(c.vendor, c.program), c.expected) << c.what;
}
