#include "CoreTempPublisher.h"

#include "ProcessorReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// One collector step into a fresh record.
std::unique_ptr<ProcessorReading> readOnce() {
    auto stats = std::make_unique<ProcessorReading>();
    CoreTempProxy proxy;
    applyCoreTemp(proxy, *stats);
    return stats;
}

}  // namespace

TEST(CoreTemp, ReadsTheSharedReadings) {
    CoreTempPublisher coreTemp;
    ASSERT_TRUE(coreTemp.ok());
    auto data = CoreTempPublisher::readings(2, 4, "Eight-Core Test Processor @ 3.60GHz");
    const float temps[] = {40, 45, 50, 41, 60, 38, 39, 40, 99};  // the 99 lies past the cores reported
    std::copy(std::begin(temps), std::end(temps), data.temp);
    data.cpuSpeed = 4012.3496f;
    data.fsbSpeed = 99.99f;
    data.multiplier = 40.129f;
    data.vid = 1.312f;
    coreTemp.publish(data);

    auto stats = readOnce();
    EXPECT_TRUE(stats->sensorSourceAnswered);
    EXPECT_EQ(stats->cpuTemp, 60);
    EXPECT_FALSE(stats->isFahrenheit);
    EXPECT_EQ(stats->cpuName, L"Eight-Core Test Processor @ 3.60GHz");
    EXPECT_EQ(stats->cpuSpeed, L"4012.34MHz (99.98 x 40.12)");
    EXPECT_FLOAT_EQ(stats->cpuVid, 1.312f);

    // The hottest of the eight cores, package by package.
    CoreTempProxy proxy;
    ASSERT_TRUE(proxy.GetData());
    EXPECT_EQ(proxy.GetCPUCount(), 2u);
    EXPECT_EQ(proxy.GetCoreCount(), 4u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(proxy.GetTemp(i), temps[i]);
}

TEST(CoreTemp, HottestCoreOverTheReportedCores) {
    struct Case {
        const char* what;
        uint32_t packages, cores;
        std::vector<float> temps;
        int32_t hottest;
        bool fahrenheit = false;
    };
    const Case cases[] = {
        {"truncated", 1, 2, {59.9f, 12.0f}, 59},
        {"all below zero", 1, 3, {-5.0f, -0.5f, -40.0f}, 0},
        {"no cores", 2, 0, {70.0f}, 0},
        {"no packages", 0, 4, {70.0f}, 0},
        {"not a number is no reading", 1, 3, {notANumber, 50.5f, notANumber}, 50},
        {"infinity is no reading", 1, 2, {infinity, 44.0f}, 44},
        {"beyond 32 bits", 1, 1, {1e20f}, INT32_MAX},
        {"Fahrenheit", 1, 2, {140.5f, 120.0f}, 140, true},
        // Indexed by the core count: counting by packages instead skips the
        // last cores of the last package, or others when packages outnumber cores.
        {"hottest is the last core of two packages", 2, 4, {40, 41, 42, 43, 44, 45, 46, 71}, 71},
        {"hottest in the second package of three, more packages than cores", 3, 2, {40, 41, 42, 43, 44, 45}, 45},
        {"hottest is a core skipped when packages outnumber cores", 3, 2, {40, 41, 72, 43, 44, 45}, 72},
        {"hottest is the last of four packages of two", 4, 2, {30, 31, 32, 33, 34, 35, 36, 73}, 73},
    };
    CoreTempPublisher coreTemp;
    ASSERT_TRUE(coreTemp.ok());
    for (const Case& c : cases) {
        auto data = CoreTempPublisher::readings(c.packages, c.cores);
        std::copy(c.temps.begin(), c.temps.end(), data.temp);
        data.fahrenheit = c.fahrenheit;
        coreTemp.publish(data);
        auto stats = readOnce();
        EXPECT_TRUE(stats->sensorSourceAnswered) << c.what;
        EXPECT_EQ(stats->cpuTemp, c.hottest) << c.what;
        EXPECT_EQ(stats->isFahrenheit, c.fahrenheit) << c.what;
    }
}

TEST(CoreTemp, DistancesToTjMaxAreTurnedIntoTemperatures) {
    CoreTempPublisher coreTemp;
    auto data = CoreTempPublisher::readings(2, 2);
    data.deltaToTjMax = 1;
    data.tjMax[0] = 100;
    data.tjMax[1] = 90;
    const float distances[] = {50, 35, 20, 60};  // 50, 65 | 70, 30 degrees
    std::copy(std::begin(distances), std::end(distances), data.temp);
    coreTemp.publish(data);

    CoreTempProxy proxy;
    ASSERT_TRUE(proxy.GetData());
    EXPECT_EQ(proxy.GetTemp(1), 65.0f);
    EXPECT_EQ(proxy.GetTemp(2), 70.0f);
    EXPECT_EQ(readOnce()->cpuTemp, 70);
}

TEST(CoreTemp, CountsPastTheArraysStayInside) {
    CoreTempPublisher coreTemp;
    struct Case {
        uint32_t packages, cores;
    };
    // Each would index past the 256 readings or the 128 packages, or loop
    // for billions of rounds.
    for (Case c : {Case{0xFFFFFFFF, 0xFFFFFFFF}, Case{1000, 1}, Case{1, 1000}, Case{200, 2}, Case{0xFFFFFFFF, 0},
                   Case{3, 0x80000001}}) {
        auto data = CoreTempPublisher::readings(c.packages, c.cores);
        for (int i = 0; i < 256; ++i) data.temp[i] = static_cast<float>(i % 90);
        data.temp[255] = 95.0f;
        data.deltaToTjMax = c.packages == 200 ? 1 : 0;
        coreTemp.publish(data);

        CoreTempProxy proxy;
        ASSERT_TRUE(proxy.GetData());
        uint64_t reachable = uint64_t{proxy.GetCPUCount()} * proxy.GetCoreCount();
        EXPECT_LE(reachable, 256u) << c.packages << " x " << c.cores;
        EXPECT_LE(proxy.GetCPUCount(), 128u);
        EXPECT_EQ(proxy.GetTemp(256), 0.0f);
        EXPECT_EQ(proxy.GetTemp(-1), 0.0f);
        int32_t hottest = hottestCore(proxy);
        EXPECT_GE(hottest, 0);
        EXPECT_LE(hottest, 100);
    }
}

namespace {

// A proxy with hot readings laid right after it (and in any padding it has),
// so that a read past its array gives a figure rather than whatever zero
// happens to follow.
class ProxyBeforeHotMemory {
public:
    static constexpr float hot = 99.0f;
    ProxyBeforeHotMemory() {
        for (size_t at = 0; at + sizeof hot <= sizeof storage; at += sizeof hot)
            std::memcpy(storage + at, &hot, sizeof hot);
        proxy = new (storage) CoreTempProxy;
    }
    ~ProxyBeforeHotMemory() { proxy->~CoreTempProxy(); }
    ProxyBeforeHotMemory(const ProxyBeforeHotMemory&) = delete;
    ProxyBeforeHotMemory& operator=(const ProxyBeforeHotMemory&) = delete;

    CoreTempProxy* proxy;

private:
    alignas(CoreTempProxy) unsigned char storage[sizeof(CoreTempProxy) + 64];
};

}  // namespace

TEST(CoreTemp, AnIndexOutsideTheReadingsReadsNothing) {
    CoreTempPublisher coreTemp;
    ASSERT_TRUE(coreTemp.ok());
    auto data = CoreTempPublisher::readings(2, 128);  // every one of the 256 readings is a core's
    for (int i = 0; i < 256; ++i) data.temp[i] = 30.0f + static_cast<float>(i % 7);
    coreTemp.publish(data);

    ProxyBeforeHotMemory hotAfter;
    CoreTempProxy& proxy = *hotAfter.proxy;
    ASSERT_TRUE(proxy.GetData());
    struct Case {
        int32_t index;
        float temp;
    };
    for (Case c : {Case{0, 30.0f}, Case{255, 30.0f + 255 % 7}, Case{256, 0.0f}, Case{257, 0.0f}, Case{-1, 0.0f},
                   Case{INT32_MAX, 0.0f}, Case{INT32_MIN, 0.0f}})
        EXPECT_EQ(proxy.GetTemp(c.index), c.temp) << c.index;
    EXPECT_EQ(hottestCore(proxy), 36);
}

TEST(CoreTemp, ANameWithoutTerminatorIsCutAtItsField) {
    CoreTempPublisher coreTemp;
    auto data = CoreTempPublisher::readings(1, 1);
    std::memset(data.cpuName, 'A', sizeof data.cpuName);
    data.fahrenheit = 1;  // the byte right after the name
    coreTemp.publish(data);
    auto stats = readOnce();
    EXPECT_EQ(stats->cpuName, std::wstring(100, L'A'));
    EXPECT_TRUE(stats->isFahrenheit);
}

namespace {

// The size the publisher made its section with, as Windows reports it (Wine
// rounds it up to whole pages).
size_t publishedBytes = 0;
std::optional<uint64_t> sizeAsCreated(HANDLE) { return publishedBytes; }
std::optional<uint64_t> sizeUnknown(HANDLE) { return std::nullopt; }

}  // namespace

TEST(CoreTemp, AMappingSmallerThanTheDataIsRefused) {
    struct Case {
        size_t bytes;
        bool read;
    };
    for (Case c : {Case{16, false}, Case{1600, false}, Case{coreTempDataBytes - 1, false},
                   Case{coreTempDataBytes, true}, Case{sizeof(CoreTempSharedData), true}, Case{65536, true}}) {
        SCOPED_TRACE(c.bytes);
        CoreTempPublisher coreTemp(c.bytes);
        ASSERT_TRUE(coreTemp.ok());
        coreTemp.publish(CoreTempPublisher::readings(1, 1, "Test CPU"));
        publishedBytes = c.bytes;
        ProcessorReading stats;
        stats.cpuName = L"kept";
        CoreTempProxy proxy(sizeAsCreated);
        applyCoreTemp(proxy, stats);
        EXPECT_EQ(stats.sensorSourceAnswered, c.read);
        EXPECT_EQ(stats.cpuName, c.read ? L"Test CPU" : L"kept");
    }

    // The system's own answer: whole pages here, never less than was made.
    CoreTempPublisher small(16);
    ASSERT_TRUE(small.ok());
    Tiravo::UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ | SECTION_QUERY, FALSE, CoreTempProxy::mappingName));
    ASSERT_TRUE(mapping);
    std::optional<uint64_t> reported = systemSectionSize(mapping.get());
    ASSERT_TRUE(reported);
    EXPECT_GE(*reported, 16u);

    // Where the size cannot be asked, the view of exactly the data's bytes
    // is what keeps the read inside the section.
    small.publish(CoreTempPublisher::readings(1, 1, "Test CPU"));
    CoreTempProxy unasked(sizeUnknown);
    if (unasked.GetData()) {
        EXPECT_STREQ(unasked.GetCPUName(), "");
    }
}

TEST(CoreTemp, WithoutTheMappingNothingIsRead) {
    ProcessorReading stats;
    stats.sensorSourceAnswered = true;
    stats.cpuName = L"kept";
    CoreTempProxy proxy;
    applyCoreTemp(proxy, stats);
    EXPECT_FALSE(stats.sensorSourceAnswered);
    EXPECT_EQ(stats.cpuName, L"kept");
}

TEST(CoreTemp, TheMutexIsTakenBrieflyAndGivenBack) {
    {
        // Core Temp without its mutex still counts.
        CoreTempPublisher noMutex(sizeof(CoreTempSharedData), false);
        noMutex.publish(CoreTempPublisher::readings(1, 1));
        CoreTempProxy proxy;
        EXPECT_TRUE(proxy.GetData());
    }

    CoreTempPublisher coreTemp;
    coreTemp.publish(CoreTempPublisher::readings(1, 1));
    CoreTempProxy proxy;
    ASSERT_TRUE(proxy.GetData());

    auto tryFromAnotherThread = [&](DWORD timeout) {
        DWORD wait = WAIT_FAILED;
        std::thread other([&] {
            wait = WaitForSingleObject(coreTemp.mutexHandle(), timeout);
            if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(coreTemp.mutexHandle());
        });
        other.join();
        return wait;
    };
    EXPECT_EQ(tryFromAnotherThread(0), static_cast<DWORD>(WAIT_OBJECT_0));  // given back

    // Held by a writer that does not let go: the read gives up.
    Tiravo::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Tiravo::UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread writer([&] {
        WaitForSingleObject(coreTemp.mutexHandle(), INFINITE);
        SetEvent(held.get());
        WaitForSingleObject(go.get(), INFINITE);
        ReleaseMutex(coreTemp.mutexHandle());
    });
    WaitForSingleObject(held.get(), INFINITE);
    EXPECT_FALSE(proxy.GetData());
    SetEvent(go.get());
    writer.join();

    // A writer that ended while holding it leaves it abandoned: still readable.
    std::thread crashed([&] { WaitForSingleObject(coreTemp.mutexHandle(), INFINITE); });
    crashed.join();
    EXPECT_TRUE(proxy.GetData());
    EXPECT_EQ(tryFromAnotherThread(0), static_cast<DWORD>(WAIT_OBJECT_0));
}
