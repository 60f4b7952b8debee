/*
 * Copies HWiNFO's shared memory and parses the copy into sensor readings. HwInfoProgram::read
 * drives it: copyShared takes the mutex, has extent check the header against the bytes available
 * and copies just the sections, then parse checks the copy again and builds the readings. A good
 * set is kept in last for the times the publisher holds its mutex too long. The other outcomes
 * decide stoppedSharing, and with it the hint: a stopped signature, a poll time that stands still,
 * or a missing mapping while the process runs.
 */
#include "HwInfo.h"

#include "ScopedWin.h"
#include "TextUtil.h"

#include <windows.h>

#include <cmath>
#include <cstring>

namespace hwinfo {

namespace {

// Copied rather than cast, because the offsets come from the header and need not be aligned.
uint32_t read32(const unsigned char* bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// The value sits 284 bytes into its element, which is not a multiple of 8, so a direct double
// access could be misaligned.
double readDouble(const unsigned char* bytes, size_t at) {
    double value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// A fixed text field; false when it has no terminator inside its bytes.
bool fieldText(const unsigned char* field, size_t bytes, std::string& text) {
    // The search stops at the field's size, so a field without a terminator cannot run on into its
    // neighbour.
    const void* end = std::memchr(field, 0, bytes);
    if (!end) return false;
    text.assign(reinterpret_cast<const char*>(field), static_cast<const unsigned char*>(end) - field);
    return true;
}

// Gives an empty string for invalid UTF-8 as well as for empty input, which lets parse keep the
// unit it already has. The first call measures and the second writes; the length is passed, so no
// terminator is counted.
std::wstring fromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int length = static_cast<int>(text.size());
    int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed);
    return wide;
}

// A type outside the list, 0 included, becomes Other and its reading is kept.
SensorType readingType(uint32_t type) {
    switch (type) {
        case 1: return SensorType::Temperature;
        case 2: return SensorType::Voltage;
        case 3: return SensorType::Fan;
        case 4: return SensorType::Current;
        case 5: return SensorType::Power;
        case 6: return SensorType::Clock;
        case 7: return SensorType::Usage;
        default: return SensorType::Other;
    }
}

// The members are 64 bits wide but hold 32-bit header values, so end() stays below 2^64 even when
// all three are at their largest.
struct Section {
    uint64_t offset, elementBytes, count;
    uint64_t end() const { return offset + elementBytes * count; }
};

}  // namespace

const wchar_t* refusalText(Refusal refusal) {
    switch (refusal) {
        case Refusal::None: return L"read";
        case Refusal::TooSmall: return L"smaller than its header says";
        case Refusal::Stopped: return L"sharing stopped";
        case Refusal::NotHwInfo: return L"not HWiNFO's signature";
        case Refusal::ElementTooSmall: return L"element size below the oldest layout";
        case Refusal::TooMany: return L"more elements than any machine has";
        case Refusal::SectionOutside: return L"a section reaches outside the mapping";
        case Refusal::NoReadings: return L"no usable reading";
    }
    return L"";
}

// Returns where the later section ends, in whichever order they lie: 2 sensors of 392 bytes at 44
// end at 828, and 10 readings of 460 bytes at 828 end at 5428, the result. Accepted offsets are at
// least headerBytes, so 0 can only mean a refusal, even with both counts zero.
size_t extent(const void* data, size_t size, Refusal* why) {
    auto refuse = [why](Refusal r) {
        if (why) *why = r;
        return size_t{0};
    };
    // Must come first: the reads below rely on a whole header being there.
    if (!data || size < headerBytes) return refuse(Refusal::TooSmall);
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t signature = read32(bytes, signatureAt);
    if (signature == stoppedSignature) return refuse(Refusal::Stopped);
    if (signature != activeSignature) return refuse(Refusal::NotHwInfo);

    // Every product in 64 bits: 32-bit sizes times 32-bit counts cannot overflow it.
    Section sensors{read32(bytes, sensorOffsetAt), read32(bytes, sensorSizeAt), read32(bytes, sensorCountAt)};
    Section readings{read32(bytes, readingOffsetAt), read32(bytes, readingSizeAt), read32(bytes, readingCountAt)};
    if (sensors.elementBytes < oldestSensorBytes || readings.elementBytes < oldestReadingBytes)
        return refuse(Refusal::ElementTooSmall);
    if (sensors.count > maxSensors || readings.count > maxReadings) return refuse(Refusal::TooMany);
    if (sensors.offset < headerBytes || readings.offset < headerBytes) return refuse(Refusal::SectionOutside);
    uint64_t end = sensors.end() > readings.end() ? sensors.end() : readings.end();
    // Tested before size, so an end beyond the cap is refused as SectionOutside, and the cast to
    // size_t below cannot cut it.
    if (end > maxMappingBytes) return refuse(Refusal::SectionOutside);
    if (end > size) return refuse(Refusal::TooSmall);
    if (why) *why = Refusal::None;
    return static_cast<size_t>(end);
}

Refusal parse(const void* data, size_t size, SensorSet& out) {
    out.clear();
    Refusal why = Refusal::None;
    if (extent(data, size, &why) == 0) return why;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // extent has proved that both sections lie inside the data and has capped the counts, so the
    // pointer steps and allocations below are bounded. The steps use the header's element sizes,
    // not ours, so longer elements of later layouts are stepped over whole.
    const uint32_t sensorBytes = read32(bytes, sensorSizeAt), sensorCount = read32(bytes, sensorCountAt);
    const uint32_t readingBytes = read32(bytes, readingSizeAt), readingCount = read32(bytes, readingCountAt);
    const unsigned char* sensors = bytes + read32(bytes, sensorOffsetAt);
    const unsigned char* readings = bytes + read32(bytes, readingOffsetAt);

    // Sensor names once; an unterminated one leaves its readings out.
    std::vector<std::wstring> names(sensorCount);
    // Kept apart from names because a sensor with an empty but terminated name is still accepted.
    std::vector<bool> named(sensorCount, false);
    std::string text;
    for (uint32_t i = 0; i < sensorCount; ++i) {
        if (!fieldText(sensors + size_t{i} * sensorBytes + sensorNameAt, stringBytes, text)) continue;
        names[i] = Tiravo::toWide(text);
        named[i] = true;
    }

    out.reserve(readingCount);
    for (uint32_t i = 0; i < readingCount; ++i) {
        // Only the oldest layout's part of a larger element is read.
        const unsigned char* element = readings + size_t{i} * readingBytes;
        uint32_t sensor = read32(element, readingSensorAt);
        // The index comes from the shared data and must be checked before it is used on named and
        // names.
        if (sensor >= sensorCount || !named[sensor]) continue;
        double value = readDouble(element, readingValueAt);
        if (!std::isfinite(value)) continue;
        SensorReading reading;
        // The original labels: the user may rename or translate the others.
        if (!fieldText(element + readingLabelAt, stringBytes, text)) continue;
        reading.label = Tiravo::toWide(text);
        if (!fieldText(element + readingUnitAt, unitBytes, text)) continue;
        reading.unit = Tiravo::toWide(text);
        // Where the layout has it, the UTF-8 unit: "°C" whatever the code page.
        if (readingBytes >= newestReadingBytes && fieldText(element + readingUtfUnitAt, unitBytes, text) &&
            !text.empty()) {
            // A UTF-8 unit that does not convert comes back empty, and the one read before it
            // stands.
            std::wstring unit = fromUtf8(text);
            if (!unit.empty()) reading.unit = unit;
        }
        reading.type = readingType(read32(element, readingTypeAt));
        reading.device = names[sensor];
        reading.value = value;
        out.push_back(std::move(reading));
    }
    return out.empty() ? Refusal::NoReadings : Refusal::None;
}

}  // namespace hwinfo

// True only with a complete copy. busy tells a mutex that could not be had from every other
// failure; in that case refusal still holds the result of an earlier read.
bool HwInfoProgram::copyShared(std::vector<unsigned char>& copy, bool& busy) {
    busy = false;
    Tiravo::UniqueHandle mapping(openSensorMapping(mappingName));
    if (!mapping) {
        refusal = hwinfo::Refusal::None;
        return false;
    }

    Tiravo::UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, mutexName));
    // Declared after mutex, so it is destroyed before the handle it was made from; the view below
    // goes before both.
    Tiravo::HeldMutex held;
    if (mutex) {
        DWORD wait = WaitForSingleObject(mutex.get(), mutexWaitMs);
        // WAIT_ABANDONED also grants ownership: the previous owner ended without releasing the
        // mutex. A timeout or a failed wait counts as busy.
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            busy = true;
            return false;
        }
        held = Tiravo::HeldMutex(mutex.get());
    }

    // A length of 0 maps the whole section, whose size is not known yet.
    Tiravo::UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) {
        refusal = hwinfo::Refusal::TooSmall;
        return false;
    }
    // The bytes we may touch: the view's, and no more than the section's
    // size as created where the system tells it (Wine rounds views to pages).
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(view.get(), &region, sizeof region) == 0) return false;
    uint64_t available = region.RegionSize;
    // A section created with 5428 bytes shows a region of 8192 with 4 KB pages; the smaller figure
    // is the one to use.
    if (std::optional<uint64_t> made = sectionSize(mapping.get()); made && *made < available) available = *made;
    if (available > hwinfo::maxMappingBytes) available = hwinfo::maxMappingBytes;

    size_t needed = hwinfo::extent(view.get(), static_cast<size_t>(available), &refusal);
    if (needed == 0) return false;
    // The buffer is reused between reads, and resize also shrinks it, so its size is exactly what
    // parse may read.
    copy.resize(needed);
    std::memcpy(copy.data(), view.get(), needed);
    return true;
}

// A poll time that stands still for frozenAfterMs; 0 is a publisher that
// gives none, never judged.
bool HwInfoProgram::frozen(uint64_t pollTime) {
    ULONGLONG now = GetTickCount64();
    // A new poll time restarts the count. With frozenAfterMs at 60000, one first seen at tick
    // 100000 counts as frozen from 160000 on.
    if (pollTime == 0 || pollTime != lastPollTime) {
        lastPollTime = pollTime;
        pollTimeSinceMs = now;
        return false;
    }
    return now - pollTimeSinceMs >= frozenAfterMs;
}

void HwInfoProgram::lookForProcess() {
    ULONGLONG now = GetTickCount64();
    // A processLookedAtMs of 0 means look now. After a look at 20000, the answer is kept until
    // 24999 and asked again at 25000.
    if (processLookedAtMs != 0 && now - processLookedAtMs < processLookEveryMs) return;
    processLookedAtMs = now;
    static const wchar_t* const names[] = {L"HWiNFO64.exe", L"HWiNFO32.exe", L"HWiNFO.exe"};
    processRunning = running && running(names, 3);
}

bool HwInfoProgram::read(SensorSet& readings) {
    readings.clear();
    bool busy = false;
    if (!copyShared(buffer, busy)) {
        // A publisher holding its mutex is still running: its last readings stand.
        if (busy && haveLast) {
            readings = last;
            return true;
        }
        // Once the mapping is gone or refused, the old set must not return through a later busy
        // read.
        if (!busy) haveLast = false;
        if (refusal == hwinfo::Refusal::Stopped) {
            stoppedSharing = true;
        } else if (!busy && refusal == hwinfo::Refusal::None) {
            // No mapping: closed, unless its process runs.
            lookForProcess();
            // HWiNFO running without its mapping means sharing is off, so the hint shows; with no
            // process it is just closed.
            stoppedSharing = processRunning;
        }
        return false;
    }
    // The mapping was there, so if it disappears the process is looked for at once, without
    // waiting out processLookEveryMs.
    processLookedAtMs = 0;
    // The header may have changed between the first look and the copy: parse checks it again.
    refusal = hwinfo::parse(buffer.data(), buffer.size(), readings);
    if (refusal != hwinfo::Refusal::None) {
        readings.clear();
        haveLast = false;
        // Sharing may stop between the first look and the copy; any other refusal here takes the
        // hint away.
        stoppedSharing = refusal == hwinfo::Refusal::Stopped;
        return false;
    }
    uint64_t pollTime = 0;
    // parse succeeded, so the buffer holds at least the 44 header bytes and the 8 at offset 12 are
    // present.
    std::memcpy(&pollTime, buffer.data() + hwinfo::pollTimeAt, sizeof pollTime);
    // Assigned on each good parse, so the hint goes away by itself when the poll time moves again.
    stoppedSharing = frozen(pollTime);
    if (stoppedSharing) {
        // Figures that no longer move are not today's.
        readings.clear();
        haveLast = false;
        return false;
    }
    last = readings;
    haveLast = true;
    return true;
}
