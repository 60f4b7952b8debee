/*
 * Checks the reading of HWiNFO's shared memory at three levels. The layout tests build byte
 * images, spoil single header or element fields and hand them straight to hwinfo::parse. The
 * program tests let a Publisher share such images with a mapping and a mutex, and HwInfoProgram
 * finds them on its own, so the lifetime of the Publisher decides what a read sees. Section size
 * and running process can be replaced by functions that return file-level variables, which a test
 * sets before it reads. The last test asks the real process list.
 */
#include "HwInfoPublisher.h"
#include "SourceHints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace hwinfostandin;
using hwinfo::Refusal;

namespace {

// Three readings spread over two sensors, so the third must be joined to its sensor by index. The
// second name ends in a colon, which has to come through unchanged.
const std::vector<Sensor> twoSensors = {
    {"CPU [#0]: Test CPU", {{Temp, "CPU Package", degreesC, 51.5}, {Clock, "Core 0 Clock", "MHz", 4000.0}}},
    {"GPU [#0]: Test GPU:", {{Usage, "GPU Utilization", "%", 40.0}}},
};

}  // namespace

TEST(HwInfoLayout, OldNewAndLargerElementsAllRead) {
    struct Case {
        const char* what;
        size_t sensorBytes, readingBytes;
    };
    // The last case is larger than any known element. It reads correctly only if the parser steps
    // by the element sizes in the header and takes fields at fixed offsets within each element.
    for (Case c : {Case{"oldest", hwinfo::oldestSensorBytes, hwinfo::oldestReadingBytes},
                   Case{"newest", hwinfo::newestSensorBytes, hwinfo::newestReadingBytes},
                   Case{"a layout to come", hwinfo::newestSensorBytes + 100, hwinfo::newestReadingBytes + 64}}) {
        SCOPED_TRACE(c.what);
        Layout layout;
        layout.sensorBytes = c.sensorBytes;
        layout.readingBytes = c.readingBytes;
        layout.gap = 4;  // the header of a later revision is longer
        auto bytes = build(twoSensors, layout);
        SensorSet set;
        ASSERT_EQ(hwinfo::parse(bytes.data(), bytes.size(), set), Refusal::None);
        ASSERT_EQ(set.size(), 3u);
        EXPECT_EQ(set[0].device, L"CPU [#0]: Test CPU");
        EXPECT_EQ(set[0].label, L"CPU Package");
        EXPECT_EQ(set[0].type, SensorType::Temperature);
        EXPECT_EQ(set[0].unit, L"\u00B0C");
        EXPECT_EQ(set[0].value, 51.5);
        EXPECT_EQ(set[1].type, SensorType::Clock);
        EXPECT_EQ(set[2].device, L"GPU [#0]: Test GPU:");
        EXPECT_EQ(set[2].type, SensorType::Usage);
    }
}

TEST(HwInfoLayout, HostileHeadersAreRefused) {
    // Each case spoils a copy of its own, so one change at a time meets an otherwise valid image.
    const auto good = build(twoSensors);
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> spoil;
        Refusal refusal;
    };
    const uint32_t huge = 0xFFFFFFFFu;
    const Case cases[] = {
        {"stopped publisher", [](auto& b) { put32(b, hwinfo::signatureAt, hwinfo::stoppedSignature); }, Refusal::Stopped},
        {"another signature", [](auto& b) { put32(b, hwinfo::signatureAt, 0x12345678); }, Refusal::NotHwInfo},
        {"sensor element below the oldest", [](auto& b) { put32(b, hwinfo::sensorSizeAt, 263); },
         Refusal::ElementTooSmall},
        {"reading element below the oldest", [](auto& b) { put32(b, hwinfo::readingSizeAt, 315); },
         Refusal::ElementTooSmall},
        {"reading element of zero bytes", [](auto& b) { put32(b, hwinfo::readingSizeAt, 0); }, Refusal::ElementTooSmall},
        {"size times count overflows 32 bits",
         [&](auto& b) {
             // 0x10000 times 0x10000 is 0x100000000, which is 0 when cut to 32 bits. A section of
             // length 0 would seem to fit, so the product has to be formed in a wider type.
             put32(b, hwinfo::readingSizeAt, 0x10000);
             put32(b, hwinfo::readingCountAt, 0x10000);
         },
         Refusal::SectionOutside},
        {"count beyond any machine", [&](auto& b) { put32(b, hwinfo::readingCountAt, huge); }, Refusal::TooMany},
        {"reading offset past the end", [&](auto& b) { put32(b, hwinfo::readingOffsetAt, huge); },
         Refusal::SectionOutside},
        {"sensor offset inside the header", [](auto& b) { put32(b, hwinfo::sensorOffsetAt, 8); },
         Refusal::SectionOutside},
        {"one reading more than the mapping holds",
         [](auto& b) { put32(b, hwinfo::readingCountAt, get32(b, hwinfo::readingCountAt) + 1); }, Refusal::TooSmall},
        {"one sensor more than the mapping holds",
         [](auto& b) {
             // Moves the readings to where the sensors start and asks for just one, so the reading
             // section fits and the sensor count alone causes the refusal.
             put32(b, hwinfo::readingOffsetAt, get32(b, hwinfo::sensorOffsetAt));
             // The whole sensors that fit behind the header, plus one: the smallest count sure to
             // run past the end.
             put32(b, hwinfo::sensorCountAt, static_cast<uint32_t>((b.size() - hwinfo::headerBytes) / hwinfo::newestSensorBytes + 1));
             put32(b, hwinfo::readingCountAt, 1);
         },
         Refusal::TooSmall},
        {"no readings at all", [](auto& b) { put32(b, hwinfo::readingCountAt, 0); }, Refusal::NoReadings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.spoil(bytes);
        // Starts with one element, so an empty set afterwards shows that a refusal clears what the
        // caller passed in.
        SensorSet set{SensorReading{}};
        EXPECT_EQ(hwinfo::parse(bytes.data(), bytes.size(), set), c.refusal);
        EXPECT_TRUE(set.empty());
    }
    // Shorter than its header, and shorter than the sections it describes.
    SensorSet set;
    // The last size cuts a single byte off the final reading, as the sections reach exactly to the
    // end of the image.
    for (size_t size : {size_t{0}, size_t{43}, good.size() - 1}) {
        EXPECT_EQ(hwinfo::parse(good.data(), size, set), Refusal::TooSmall) << size;
        EXPECT_TRUE(set.empty());
    }
    // A null pointer is refused even with a plausible size, before a byte is read.
    EXPECT_EQ(hwinfo::parse(nullptr, 1000, set), Refusal::TooSmall);
}

TEST(HwInfoLayout, BadReadingsAreLeftOutAndTheRestRead) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Sensor> sensors = {
        {"CPU [#0]: Test CPU",
         {{Temp, "not a number", degreesC, nan},
          {Temp, "infinite", degreesC, inf},
          {Temp, "unterminated label", degreesC, 70.0},
          {Temp, "unterminated unit", degreesC, 71.0},
          {Temp, "bad sensor index", degreesC, 72.0},
          {Temp, "CPU Package", degreesC, 50.0},
          {static_cast<Type>(99), "unknown type", "", 1.0}}},
        {"unterminated sensor name", {{Temp, "of an unnamed sensor", degreesC, 73.0}}},
    };
    auto bytes = build(sensors);
    // The positions below count elements of the newest size, which is what build uses when no
    // layout is given.
    const size_t readings = get32(bytes, hwinfo::readingOffsetAt), size = hwinfo::newestReadingBytes;
    // Fills the whole field of reading 2 and leaves no terminating zero. Treating it as an
    // ordinary C string would run on into the fields behind it.
    std::memset(bytes.data() + readings + 2 * size + hwinfo::readingLabelAt, 'L', hwinfo::stringBytes);
    std::memset(bytes.data() + readings + 3 * size + hwinfo::readingUnitAt, 'U', hwinfo::unitBytes);
    // The sensors are 0 and 1, so 2 is the first index out of range.
    put32(bytes, readings + 4 * size + hwinfo::readingSensorAt, 2);
    const size_t secondSensor = get32(bytes, hwinfo::sensorOffsetAt) + hwinfo::newestSensorBytes;
    // Spoils the name of the second sensor. Its reading is sound in itself but is dropped too,
    // since it can't be assigned to a named device.
    std::memset(bytes.data() + secondSensor + hwinfo::sensorNameAt, 'N', hwinfo::stringBytes);

    SensorSet set;
    ASSERT_EQ(hwinfo::parse(bytes.data(), bytes.size(), set), Refusal::None);
    // Of eight readings, numbers 5 and 6 remain. An unknown type is no reason to drop a reading:
    // it comes back as Other.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].label, L"CPU Package");
    EXPECT_EQ(set[1].label, L"unknown type");
    EXPECT_EQ(set[1].type, SensorType::Other);
}

namespace {

size_t madeBytes = 0;
// Ignores the handle and reports madeBytes, so a test gives the exact size instead of the system's
// figure.
std::optional<uint64_t> sizeAsMade(HANDLE) { return madeBytes; }

}  // namespace

TEST(HwInfoProgram, ReadsThePublishedSetAndNothingOnceItGoes) {
    HwInfoProgram program;
    SensorSet set;
    EXPECT_FALSE(program.read(set)) << "nothing published";
    EXPECT_EQ(program.name(), L"HWiNFO");
    {
        Publisher hwinfo;
        ASSERT_TRUE(hwinfo.ok());
        hwinfo.publish(amdDesktopWithIntelCard());
        ASSERT_TRUE(program.read(set));
        EXPECT_EQ(set.size(), 22u);
        // HWiNFO's free edition stops sharing after its time.
        auto stopped = build(amdDesktopWithIntelCard());
        put32(stopped, hwinfo::signatureAt, hwinfo::stoppedSignature);
        // Same mapping, same readings, only another signature. The set must come back empty,
        // without falling back on the readings of the read before.
        hwinfo.publish(stopped);
        EXPECT_FALSE(program.read(set));
        EXPECT_TRUE(set.empty());
        EXPECT_EQ(program.lastRefusal(), Refusal::Stopped);
        hwinfo.publish(amdDesktopWithIntelCard());
        EXPECT_TRUE(program.read(set));
    }
    // The Publisher was destroyed with the block, and its mapping with it. The same HwInfoProgram
    // has to notice this.
    EXPECT_FALSE(program.read(set)) << "closed";
}

namespace {
bool hwinfoRuns = false;
bool fakeRunning(const wchar_t* const*, int) { return hwinfoRuns; }
}  // namespace

TEST(HwInfoProgram, OneThatStoppedSharingSaysToSwitchItOnAgain) {
    SensorSet set;
    hwinfoRuns = false;
    // The arguments are the wait for the mutex in ms, the function for the section size, the one
    // for the process check and the time in ms a poll time may stand still.
    HwInfoProgram closed(5, systemSectionSize, fakeRunning, 300);
    EXPECT_FALSE(closed.read(set));
    EXPECT_EQ(closed.hint(), L"") << "closed: the start hint";
    hwinfoRuns = true;
    HwInfoProgram gone(5, systemSectionSize, fakeRunning, 300);
    EXPECT_FALSE(gone.read(set));
    EXPECT_EQ(gone.hint(), sourceHints::turnOnSharing) << "its process runs, its mapping is gone";
    // With the process reported as not running, the hints from here on can come only from what the
    // program saw in the mapping.
    hwinfoRuns = false;

    HwInfoProgram program(5, systemSectionSize, fakeRunning, 300);
    Publisher hwinfo;
    ASSERT_TRUE(hwinfo.ok());
    auto bytes = build(amdDesktopWithIntelCard());
    auto publishAt = [&](uint64_t pollTime) {
        // Copied as bytes, because the image is a byte vector and the field needn't be aligned for
        // a 64-bit access.
        std::memcpy(bytes.data() + hwinfo::pollTimeAt, &pollTime, sizeof pollTime);
        hwinfo.publish(bytes);
    };
    publishAt(133500000000ull);
    ASSERT_TRUE(program.read(set));
    EXPECT_EQ(program.hint(), L"");
    // Real time, 100 ms beyond the limit of 300, with the image left untouched. The poll time is
    // then taken as stopped although signature and readings are still valid.
    Sleep(400);
    EXPECT_FALSE(program.read(set)) << "a poll time that stood still past its limit";
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(program.hint(), sourceHints::turnOnSharing);
    // A step of one is enough: what counts is that the poll time changed, not by how much.
    publishAt(133500000001ull);
    ASSERT_TRUE(program.read(set)) << "sharing again";
    EXPECT_EQ(program.hint(), L"");
    put32(bytes, hwinfo::signatureAt, hwinfo::stoppedSignature);
    hwinfo.publish(bytes);
    EXPECT_FALSE(program.read(set));
    EXPECT_EQ(program.hint(), sourceHints::turnOnSharing) << "the mapping says it stopped";
}

TEST(HwInfoProgram, AMappingSmallerThanItsHeaderSaysIsRefused) {
    auto bytes = build(amdDesktopWithIntelCard());
    // A publisher whose mapping ends before its readings do.
    madeBytes = bytes.size() - 100;
    Publisher hwinfo(madeBytes);
    ASSERT_TRUE(hwinfo.ok());
    hwinfo.publish(bytes);
    HwInfoProgram asMade(5, sizeAsMade);
    SensorSet set;
    EXPECT_FALSE(asMade.read(set));
    EXPECT_EQ(asMade.lastRefusal(), Refusal::TooSmall);
    // The system's own answer, whole pages under Wine: never more than the view.
    HwInfoProgram system;
    // Rounding up to whole pages may cover the 100 bytes cut off, so the read may succeed or fail
    // here. Only a success without readings would be wrong.
    if (system.read(set)) {
        EXPECT_FALSE(set.empty());
    }
}

namespace {
// A publisher busy with its mutex: a thread holds it from construction until
// destruction.
class MutexHolder {
public:
    // A Windows mutex belongs to a thread, and its owner can take it again without waiting. The
    // holder therefore needs a thread of its own, or a read on the test's thread would never find
    // the mutex busy.
    explicit MutexHolder(HANDLE mutex) : thread([this, mutex] {
        WaitForSingleObject(mutex, INFINITE);
        SetEvent(held.get());
        WaitForSingleObject(go.get(), INFINITE);
        ReleaseMutex(mutex);
    }) {
        // Returns only once the thread owns the mutex; otherwise a read right after construction
        // could still get it first.
        WaitForSingleObject(held.get(), INFINITE);
    }
    ~MutexHolder() {
        // The signal must come before the join, because the thread waits for it without a limit.
        // After the join the mutex is free again.
        SetEvent(go.get());
        thread.join();
    }
    // The thread works with this object's address, so the object must stay where it was built.
    // Tests that need to end the hold early construct it in place in an optional.
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

private:
    // Manual-reset events that start unsignalled: once set they stay set, so it doesn't matter
    // which side reaches its wait first.
    Tiravo::UniqueHandle go{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Tiravo::UniqueHandle held{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread;  // after the events it waits on
};
}  // namespace

TEST(HwInfoProgram, APublisherStuckHoldingItsMutexGetsItsLastReadingsAgain) {
    Publisher hwinfo;
    ASSERT_TRUE(hwinfo.ok());
    hwinfo.publish(amdDesktopWithIntelCard(50.0));
    HwInfoProgram program;
    SensorSet set;
    ASSERT_TRUE(program.read(set));
    // A copy, since the next read writes to the same set.
    const SensorSet before = set;

    std::optional<MutexHolder> writer(std::in_place, hwinfo.mutexHandle());
    ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(program.read(set));
    ULONGLONG waited = GetTickCount64() - start;
    ASSERT_EQ(set.size(), before.size());
    EXPECT_EQ(set[8].value, before[8].value);
    // Generous for a loaded machine; the wait asked for is 5 ms, Core Temp's 50.
    EXPECT_LT(waited, 500u);
    writer.reset();

    // A new program with nothing read before gets nothing while the mutex is held.
    HwInfoProgram fresh;
    writer.emplace(hwinfo.mutexHandle());
    EXPECT_FALSE(fresh.read(set));
    writer.reset();
    EXPECT_TRUE(fresh.read(set));
}

TEST(HwInfoProgram, ReadingsFromBeforeItClosedAreNotHandedOutForARestartBusyWithItsMutex) {
    HwInfoProgram program;
    SensorSet set;
    {
        Publisher hwinfo;
        ASSERT_TRUE(hwinfo.ok());
        hwinfo.publish(amdDesktopWithIntelCard(50.0));
        ASSERT_TRUE(program.read(set));
    }
    // This read finds the mapping gone and is the point where the last readings must be forgotten.
    // Otherwise the busy mutex below would bring back the 50.0 from before the restart.
    EXPECT_FALSE(program.read(set)) << "closed";
    Publisher restarted;
    ASSERT_TRUE(restarted.ok());
    restarted.publish(amdDesktopWithIntelCard(70.0));
    {
        MutexHolder busy(restarted.mutexHandle());
        EXPECT_FALSE(program.read(set)) << "the readings of before it closed";
        EXPECT_TRUE(set.empty());
    }
    ASSERT_TRUE(program.read(set));
    EXPECT_EQ(set[6].value, 70.0);
}

TEST(HwInfoProgram, AMutexAbandonedByADeadPublisherIsReadFreshAndGivenBack) {
    Publisher hwinfo;
    ASSERT_TRUE(hwinfo.ok());
    hwinfo.publish(amdDesktopWithIntelCard(50.0));
    HwInfoProgram program;
    SensorSet set;
    ASSERT_TRUE(program.read(set));
    ASSERT_EQ(set[6].label, L"CPU (Tctl/Tdie)");
    ASSERT_EQ(set[6].value, 50.0);

    // The publisher writes new figures, then dies holding its mutex.
    hwinfo.publish(amdDesktopWithIntelCard(70.0));
    // The thread ends without releasing the mutex, which makes Windows mark it abandoned. The next
    // wait reports that and still gets ownership, so the reader then has to release it.
    std::thread died([&] { WaitForSingleObject(hwinfo.mutexHandle(), INFINITE); });
    died.join();

    ASSERT_TRUE(program.read(set));
    EXPECT_EQ(set[6].value, 70.0) << "the figures under an abandoned mutex are read, not the last ones";

    // The read took the abandoned mutex over and gave it back: a restarted publisher gets it.
    DWORD wait = WAIT_FAILED;
    // Tried from another thread, because the test's own thread did the read and could retake a
    // mutex it had failed to release. With a wait of 0, a mutex still held shows up as a timeout.
    std::thread next([&] {
        wait = WaitForSingleObject(hwinfo.mutexHandle(), 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(hwinfo.mutexHandle());
    });
    next.join();
    // WAIT_ABANDONED here would mean that the read had never taken the mutex over.
    EXPECT_EQ(wait, static_cast<DWORD>(WAIT_OBJECT_0));
}

// The real process list: this test's own program is running, and only names
// that are its whole file name, in any case, match it.
TEST(ProgramRunning, FindsARunningProgramByItsWholeFileNameInAnyCase) {
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    std::wstring own = path;
    // If the path has no separator, find_last_of gives npos, and npos + 1 wraps to 0, which keeps
    // the whole string.
    own = own.substr(own.find_last_of(L"\\/") + 1);
    // The stem lacks the last four characters, the length of .exe, and the longer name has one too
    // many. Neither may match, which rules out a comparison by prefix in either direction.
    std::wstring upper = own, stem = own.substr(0, own.size() - 4), longer = own + L"x";
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    struct Case {
        std::vector<std::wstring> names;
        bool running;
    };
    // One match anywhere in the list is enough, even after a name that isn't running; an empty
    // list matches nothing.
    for (const Case& c : {Case{{own}, true}, Case{{upper}, true}, Case{{L"NoSuchProgram.exe", own}, true},
                          Case{{L"NoSuchProgram.exe"}, false}, Case{{stem}, false}, Case{{longer}, false},
                          Case{{}, false}}) {
        std::vector<const wchar_t*> names;
        // The pointers refer to the strings in c.names, which outlive the call.
        for (const auto& name : c.names) names.push_back(name.c_str());
        EXPECT_EQ(programRunning(names.data(), static_cast<int>(names.size())), c.running)
            << (c.names.empty() ? std::string("no names") : std::string(c.names.back().begin(), c.names.back().end()));
    }
}
