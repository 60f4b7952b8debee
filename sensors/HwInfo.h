#pragma once
// HWiNFO shares its sensor readings (with "Shared Memory Support" switched
// on) in a named mapping guarded by a named mutex: a header, then an array
// of sensors, then an array of readings, each element of the size the header
// gives. The bytes come from another process and are checked before use.

#include "CoreTemp.h"
#include "ProgramRunning.h"
#include "SourceHints.h"
#include "SensorSet.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace hwinfo {

constexpr uint32_t activeSignature = 0x53695748;   // "HWiS" while it shares
constexpr uint32_t stoppedSignature = 0x44414544;  // "DEAD" once it stopped sharing

// Header, packed: signature, version, revision, poll time (64 bits), then
// offset, element size and count of the sensor and of the reading section.
constexpr size_t headerBytes = 44;
constexpr size_t signatureAt = 0, versionAt = 4, revisionAt = 8, pollTimeAt = 12;
constexpr size_t sensorOffsetAt = 20, sensorSizeAt = 24, sensorCountAt = 28;
constexpr size_t readingOffsetAt = 32, readingSizeAt = 36, readingCountAt = 40;

constexpr size_t stringBytes = 128;
constexpr size_t unitBytes = 16;

// Sensor element: id, instance, original name, user's name; later layouts
// add a UTF-8 name.
constexpr size_t sensorNameAt = 8;
constexpr size_t oldestSensorBytes = 8 + 2 * stringBytes;             // 264
constexpr size_t newestSensorBytes = oldestSensorBytes + stringBytes;  // 392

// Reading element: type, sensor index, id, original label, user's label,
// unit, value, minimum, maximum, average; later layouts add UTF-8 label and unit.
constexpr size_t readingTypeAt = 0, readingSensorAt = 4, readingLabelAt = 12, readingUnitAt = 268;
constexpr size_t readingValueAt = 284;
constexpr size_t oldestReadingBytes = 284 + 4 * 8;                                     // 316
constexpr size_t readingUtfUnitAt = oldestReadingBytes + stringBytes;                  // 444
constexpr size_t newestReadingBytes = oldestReadingBytes + stringBytes + unitBytes;    // 460

// More than any machine has; a header claiming more is not HWiNFO's.
constexpr uint32_t maxSensors = 4096;
constexpr uint32_t maxReadings = 65536;
// What one read copies at most.
constexpr size_t maxMappingBytes = 64u << 20;

enum class Refusal {
    None,
    TooSmall,          // shorter than the header, or than the sections the header describes
    Stopped,           // the signature of a publisher that stopped sharing
    NotHwInfo,         // any other signature
    ElementTooSmall,   // an element size below the oldest layout's
    TooMany,           // counts beyond any machine's
    SectionOutside,    // offset + size x count overflows or reaches past the mapping
    NoReadings,        // nothing usable left
};

const wchar_t* refusalText(Refusal refusal);

// Parses a copy of the shared memory into readings. A reading whose sensor
// index is out of range, whose labels lack their terminator or whose value
// is not finite is left out; Refusal::None when the layout is sound and some
// reading was left.
Refusal parse(const void* bytes, size_t size, SensorSet& readings);

// The bytes of the sections the header describes, checked against size;
// 0 when the header is refused (why says so).
size_t extent(const void* bytes, size_t size, Refusal* why = nullptr);

}  // namespace hwinfo

// The sensor program behind HWiNFO's shared memory.
class HwInfoProgram : public SensorProgram {
public:
    // The mutex is waited for at most mutexWaitMs: a publisher stuck holding
    // it gets the last readings again. sectionSize is a parameter for tests.
    // frozenAfterMs: a poll time unchanged this long is a mapping left behind.
    explicit HwInfoProgram(DWORD mutexWaitMs = 5, SectionSizeFn sectionSize = systemSectionSize,
                           ProgramRunningFn running = programRunning, ULONGLONG frozenAfterMs = 60000)
        : mutexWaitMs(mutexWaitMs), sectionSize(sectionSize), running(running), frozenAfterMs(frozenAfterMs) {}

    bool read(SensorSet& readings) override;
    std::wstring name() const override { return L"HWiNFO"; }
    // HWiNFO that stopped sharing (its free edition stops after 12 hours):
    // the mapping says so, or its poll time stands still, or it is gone
    // while HWiNFO runs.
    std::wstring hint() const override { return stoppedSharing ? sourceHints::turnOnSharing : L""; }

    // How often a missing mapping asks whether HWiNFO runs.
    static constexpr ULONGLONG processLookEveryMs = 5000;

    // Why the last read gave nothing; for diagnosis and tests.
    hwinfo::Refusal lastRefusal() const { return refusal; }

    static constexpr const wchar_t* mappingName = L"Global\\HWiNFO_SENS_SM2";
    static constexpr const wchar_t* mutexName = L"Global\\HWiNFO_SM2_MUTEX";

private:
    bool copyShared(std::vector<unsigned char>& copy, bool& busy);

    bool frozen(uint64_t pollTime);
    void lookForProcess();

    DWORD mutexWaitMs;
    SectionSizeFn sectionSize;
    ProgramRunningFn running;
    ULONGLONG frozenAfterMs;
    bool stoppedSharing = false;
    uint64_t lastPollTime = 0;
    ULONGLONG pollTimeSinceMs = 0;
    ULONGLONG processLookedAtMs = 0;
    bool processRunning = false;
    SensorSet last;
    bool haveLast = false;
    hwinfo::Refusal refusal = hwinfo::Refusal::None;
    std::vector<unsigned char> buffer;  // kept between reads: no allocation a cycle
};
