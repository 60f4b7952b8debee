/*
 * SourceChoice is run against three fake sensor programs that a test can start, stop and fill with
 * readings between cycles. Each cycle passes the chosen source and a ProcessorReading kept by the
 * Fixture, which collects the figures, the hint and whether a processor temperature was given. The
 * source in use is a separate result, as a program may serve for its card alone. The last two
 * tests look at the real source table and the standard list instead of the fakes.
 */
#include "SensorSources.h"
#include "ProcessorReading.h"

#include <gtest/gtest.h>

namespace {

// A sensor program whose readings the test sets; running false is a
// program that is closed.
class FakeProgram : public SensorProgram {
public:
    // The counter belongs to the caller and must outlive the program. In Fixture the counters are
    // declared before choice, so they are destroyed after it and the programs it holds.
    FakeProgram(std::wstring name, int* reads) : programName(std::move(name)), reads(reads) {}
    // The call is counted even when the program is closed, so a counter tells whether a source was
    // asked and not whether it answered. A closed program empties out, leaving no rows of an
    // earlier read behind.
    bool read(SensorSet& out) override {
        ++*reads;
        out = running ? set : SensorSet{};
        return running;
    }
    std::wstring name() const override { return programName; }
    // Given whether the program runs or not, so a closed one can still say what to do.
    std::wstring hint() const override { return hintText; }

    bool running = false;
    std::wstring hintText;
    SensorSet set;

private:
    std::wstring programName;
    int* reads;
};

// The name comes back as cpuName once the "CPU [#0]: " in front is cut off.
SensorSet processorAt(double temperature, const std::wstring& name) {
    SensorSet set = {{L"CPU [#0]: " + name, L"", SensorType::Clock, L"Core 0 Clock", L"MHz", 4000.0},
                     {L"CPU [#0]: " + name, L"", SensorType::Voltage, L"Vcore", L"V", 1.2}};
    // A temperature of 0 or less leaves the row out altogether. The clock and voltage remain,
    // which makes a program that answers but has no processor temperature.
    if (temperature > 0) set.push_back({L"CPU [#0]: " + name, L"", SensorType::Temperature, L"CPU Package", L"\u00B0C", temperature});
    return set;
}

struct Fixture {
    // The order in which the sources are pushed is their rank under Automatic.
    Fixture() {
        std::vector<std::unique_ptr<ProcessorSource>> list;
        auto a = std::make_unique<FakeProgram>(L"First", &firstReads);
        auto b = std::make_unique<FakeProgram>(L"Second", &secondReads);
        auto c = std::make_unique<FakeProgram>(L"Third", &thirdReads);
        // The plain pointers must be taken before the moves below, which leave a, b and c null.
        // The programs themselves stay where they are in memory, so the pointers hold for as long
        // as choice lives.
        first = a.get(), second = b.get(), third = c.get();
        list.push_back(std::make_unique<ProgramSource>(SensorSource::CoreTemp, std::move(a)));
        list.push_back(std::make_unique<ProgramSource>(SensorSource::HWiNFO, std::move(b)));
        // The third source alone gets an extra hint, expected when it has readings but no
        // processor temperature.
        list.push_back(std::make_unique<ProgramSource>(SensorSource::HardwareMonitor, std::move(c), L"Run as admin!"));
        choice = std::make_unique<SourceChoice>(std::move(list));
    }
    // Runs one cycle and gives the name of the source in use, or "none", so that a test can
    // compare plain text.
    std::wstring cycle(SensorSource chosen) {
        choice->cycle(chosen, stats);
        return choice->inUse() ? choice->inUse()->name() : L"none";
    }
    int firstReads = 0, secondReads = 0, thirdReads = 0;
    FakeProgram *first, *second, *third;
    std::unique_ptr<SourceChoice> choice;
    // Kept from cycle to cycle, so figures from an earlier one can still be seen after the
    // programs stop.
    ProcessorReading stats;
};

}  // namespace

// The sources are tried anew in each cycle, so one of higher rank takes over as soon as it gives a
// temperature, even while a lower one is working.
TEST(SourceChoice, AutomaticTakesTheFirstThatGivesATemperatureAndFollowsThemComingAndGoing) {
    Fixture f;
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"none");
    EXPECT_FALSE(f.stats.sensorSourceAnswered);
    // With nothing running, the hint names the first source in the order.
    EXPECT_EQ(f.stats.sensorHint, L"Start CoreTemp!");

    // The second and third run; the second gives no processor temperature.
    f.second->running = true;
    f.second->set = processorAt(0, L"Second CPU");
    f.third->running = true;
    f.third->set = processorAt(61.7, L"Third CPU");
    // The second ranks higher but gave no temperature, so it is passed over.
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"Third");
    EXPECT_TRUE(f.stats.sensorSourceAnswered);
    EXPECT_EQ(f.stats.cpuName, L"Third CPU");
    EXPECT_EQ(f.stats.cpuTemp, 62) << "rounded";

    f.second->set = processorAt(55.0, L"Second CPU");
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"Second");
    EXPECT_EQ(f.stats.cpuTemp, 55);
    f.first->running = true;
    f.first->set = processorAt(40.0, L"First CPU");
    // Earlier cycles have already read the third program, so the test compares against its count
    // at this point and not against zero.
    int thirdBefore = f.thirdReads;
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"First");
    EXPECT_EQ(f.thirdReads, thirdBefore) << "nothing after the one in use is asked";

    // It stops: the next one in that same cycle; it comes back: taken again.
    f.first->running = false;
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"Second");
    EXPECT_EQ(f.stats.cpuName, L"Second CPU");
    f.first->running = true;
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"First");

    // All gone: the last figures stay in the record, unshown.
    f.first->running = f.second->running = f.third->running = false;
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"none");
    EXPECT_FALSE(f.stats.sensorSourceAnswered);
    EXPECT_EQ(f.stats.cpuName, L"First CPU");
}

// Naming a source rules out falling back: the first program runs and has a temperature, yet the
// result is "none" and its counter stays 0.
TEST(SourceChoice, ANamedSourceIsTheOnlyOneAskedAndNamedInTheHint) {
    Fixture f;
    f.first->running = true;
    f.first->set = processorAt(40.0, L"First CPU");
    f.second->running = false;
    EXPECT_EQ(f.cycle(SensorSource::HWiNFO), L"none");
    EXPECT_EQ(f.firstReads, 0);
    EXPECT_FALSE(f.stats.sensorSourceAnswered);
    EXPECT_EQ(f.stats.sensorHint, L"Start HWiNFO!");
    f.second->running = true;
    f.second->set = processorAt(50.0, L"Second CPU");
    EXPECT_EQ(f.cycle(SensorSource::HWiNFO), L"Second");
    EXPECT_EQ(f.cycle(SensorSource::CoreTemp), L"First");
    EXPECT_EQ(f.cycle(SensorSource::HardwareMonitor), L"none");
    EXPECT_EQ(f.stats.sensorHint, L"Start LibreHardwareMonitor!");
    EXPECT_EQ(SourceChoice::startHint(SensorSource::CoreTemp), L"Start CoreTemp!");
}

// Cutting would turn 84.9 into 84 and rounding up would turn 30.2 into 31; the rows exclude both.
// A half goes up, so 84.5 gives 85 while 84.49 gives 84.
TEST(SourceChoice, TemperaturesAreRoundedNotCut) {
    struct Case {
        double reading;
        int32_t shown;
    } cases[] = {{84.9, 85}, {84.5, 85}, {84.49, 84}, {85.0, 85}, {30.2, 30}, {99.6, 100}};
    for (const Case& c : cases) {
        Fixture f;
        f.first->running = true;
        f.first->set = processorAt(c.reading, L"First CPU");
        ASSERT_EQ(f.cycle(SensorSource::Automatic), L"First");
        EXPECT_EQ(f.stats.cpuTemp, c.shown) << c.reading;
    }
}

// A source can be in use while sensorSourceAnswered is false: its readings serve the card, and the
// hint tells how to get the processor's.
TEST(SourceChoice, AProgramWithoutAProcessorTemperatureKeepsItsCardAndSaysWhatToDo) {
    Fixture f;
    // A monitor run without administrator rights: its card, no processor temperature.
    f.third->running = true;
    f.third->set = {{L"NVIDIA GeForce RTX 4070", L"/gpu-nvidia/0", SensorType::Temperature, L"GPU Core", L"\u00B0C", 50}};
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"Third") << "its readings stay in use for the card";
    EXPECT_FALSE(f.stats.sensorSourceAnswered);
    EXPECT_EQ(f.stats.sensorHint, L"Run as admin!");
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(f.choice->inUse()->readings(), nullptr);
    EXPECT_EQ(f.choice->inUse()->readings()->size(), 1u);

    // Another that answers in full wins; the hint is not shown then.
    f.second->running = true;
    f.second->set = processorAt(50.0, L"Second CPU");
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"Second");
    EXPECT_TRUE(f.stats.sensorSourceAnswered);
}

// The second program's own hint wins under Automatic even though the first source ranks higher, as
// the first has no more than a start hint to offer.
TEST(SourceChoice, AProgramsOwnHintComesBeforeTheStartHint) {
    Fixture f;
    f.second->hintText = L"Turn on sharing";
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"none");
    EXPECT_EQ(f.stats.sensorHint, L"Turn on sharing");
    EXPECT_EQ(f.cycle(SensorSource::HWiNFO), L"none");
    EXPECT_EQ(f.stats.sensorHint, L"Turn on sharing");
    EXPECT_EQ(f.cycle(SensorSource::CoreTemp), L"none");
    EXPECT_EQ(f.stats.sensorHint, L"Start CoreTemp!") << "another program's hint is not the chosen one's";
}

// Hint and readings are chosen separately and can come from different programs: here the second
// gives the hint while the third's card is used.
TEST(SourceChoice, OfSeveralUnusableProgramsTheFirstGivesTheHintAndTheCard) {
    const SensorSet card = {{L"NVIDIA GeForce RTX 4070", L"/gpu-nvidia/0", SensorType::Temperature, L"GPU Core",
                             L"\u00B0C", 50}};
    // One that stopped sharing, then one without a processor temperature.
    Fixture f;
    f.second->hintText = L"Turn on sharing";
    f.third->running = true;
    f.third->set = card;
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"Third");
    EXPECT_EQ(f.stats.sensorHint, L"Turn on sharing");

    // Two with readings but no processor temperature: the first one's card.
    f.second->running = true;
    f.second->set = card;
    EXPECT_EQ(f.cycle(SensorSource::Automatic), L"Second");
    EXPECT_FALSE(f.stats.sensorSourceAnswered);
}

TEST(SourceChoice, TheTableHasEverySourceOnceInAutomaticsOrder) {
    const SensorSource order[] = {SensorSource::CoreTemp, SensorSource::HWiNFO, SensorSource::LibreWebServer,
                                  SensorSource::HardwareMonitor};
    // An ASSERT, so that a shorter table is not indexed past its end below.
    ASSERT_EQ(sourceTable().size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(sourceTable()[i].id, order[i]) << i;
        // Compares addresses, so sourceTable must hand out the same stored entries on each call
        // and not a fresh copy.
        EXPECT_EQ(sourceEntry(order[i]), &sourceTable()[i]);
        EXPECT_NE(std::wstring(sourceTable()[i].startHint), L"");
    }
    EXPECT_EQ(sourceEntry(SensorSource::Automatic), nullptr);
    // A number that matches no source gives null, just like Automatic, so callers of sourceEntry
    // have to check the result.
    EXPECT_EQ(sourceEntry(static_cast<SensorSource>(99)), nullptr);
    // Automatic has no entry in the table, yet it still gets a hint, that of the first source.
    EXPECT_EQ(SourceChoice::startHint(SensorSource::Automatic), L"Start CoreTemp!");
    EXPECT_EQ(SourceChoice::startHint(SensorSource::LibreWebServer), L"Start LibreHardwareMonitor!");
}

// The fixed indexes below need two entries at least. What follows the second is left open here.
TEST(SourceChoice, TheStandardOrderIsCoreTempThenHwInfo) {
    auto sources = standardSources();
    ASSERT_GE(sources.size(), 2u);
    EXPECT_EQ(sources[0]->id(), SensorSource::CoreTemp);
    EXPECT_EQ(sources[0]->name(), L"CoreTemp");
    EXPECT_EQ(sources[1]->id(), SensorSource::HWiNFO);
    EXPECT_EQ(sources[1]->name(), L"HWiNFO");
}
