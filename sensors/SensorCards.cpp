/*
 * Builds a card list from a sensor program's readings, pairs those cards with the vendor
 * libraries' by model name and place, and fills gaps in the vendor's figures. The list sensorCards
 * returns is what the lookups and cardChoices search. The lookups return pointers into the
 * caller's vector, so they hold only while that vector lives and is not changed.
 */
#include "SensorCards.h"

#include "SensorGpu.h"

#include <cwchar>
#include <cwctype>
#include <map>

namespace {

// Lower case, marks dropped, words single-spaced, the maker's name gone.
std::wstring model(const std::wstring& name) {
    std::wstring text;
    for (wchar_t c : name) text += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    // A mark becomes a space, not nothing, so "GeForce(TM)GTX" still splits into two words; the
    // loop below squeezes any double space this leaves.
    for (const wchar_t* mark : {L"(r)", L"(tm)", L"\u00AE", L"\u2122"})
        for (size_t at; (at = text.find(mark)) != std::wstring::npos;) text.replace(at, std::wcslen(mark), L" ");
    std::wstring words;
    for (wchar_t c : text) {
        if (std::iswspace(static_cast<wint_t>(c))) {
            if (!words.empty() && words.back() != L' ') words += L' ';
        } else {
            words += c;
        }
    }
    if (!words.empty() && words.back() == L' ') words.pop_back();
    // The space in each pattern makes it match a whole leading word only: "NVIDIA GeForce(R) GTX
    // 1080" ends as "geforce gtx 1080", while a bare "NVIDIA" stays.
    for (const wchar_t* maker : {L"nvidia ", L"amd ", L"ati "})
        if (words.rfind(maker, 0) == 0) return words.substr(std::wcslen(maker));
    return words;
}

}  // namespace

std::vector<SensorCard> sensorCards(const SensorSet& readings) {
    std::vector<GpuFigures> cards = gpuCards(readings);
    std::vector<std::wstring> names;
    for (const GpuFigures& card : cards) names.push_back(card.name);
    std::vector<std::wstring> shown = toldApart(names);
    std::vector<SensorCard> out;
    for (size_t i = 0; i < cards.size(); ++i)
        out.push_back({sensorCardIdentity(shown[i]), shown[i], std::move(cards[i])});
    return out;
}

const SensorCard* findSensorCard(const std::vector<SensorCard>& cards, const std::wstring& identity) {
    for (const SensorCard& card : cards)
        if (card.identity == identity) return &card;
    return nullptr;
}

bool sameModel(const std::wstring& vendorName, const std::wstring& programName) {
    std::wstring vendor = model(vendorName);
    // A vendor card without a name matches nothing, or it would pair with any nameless card.
    return !vendor.empty() && vendor == model(programName);
}

const SensorCard* sameCard(const std::vector<SensorCard>& cards, const std::wstring& vendorName, int place) {
    int seen = 0;
    // Only matching cards advance the count: for place 1 the first match compares 0 and is passed,
    // the second compares 1 and is returned.
    for (const SensorCard& card : cards)
        if (sameModel(vendorName, card.figures.name) && seen++ == place) return &card;
    return nullptr;
}

std::vector<CardChoice> cardChoices(const std::vector<CardName>& vendorCards,
                                    const std::vector<SensorCard>& programCards) {
    std::vector<CardChoice> choices;
    std::vector<bool> listed(programCards.size(), false);
    std::map<std::wstring, int> places;
    for (const CardName& card : vendorCards) {
        CardChoice choice{card.identity, card.name, {}};
        // A name new to the map starts at 0, so two vendor cards of one name ask for places 0 and
        // 1 and get different twins.
        if (const SensorCard* same = sameCard(programCards, card.name, places[card.name]++)) {
            choice.alias = same->identity;
            listed[static_cast<size_t>(same - programCards.data())] = true;
        }
        choices.push_back(std::move(choice));
    }
    for (size_t i = 0; i < programCards.size(); ++i)
        if (!listed[i]) choices.push_back({programCards[i].identity, programCards[i].shown, {}});
    return choices;
}

GpuStats mergedFigures(const GpuStats& vendor, const GpuStats& program) {
    GpuStats merged = vendor;
    // Flag and value are set together, and the flag alone decides: a vendor load of 0 with hasLoad
    // set is kept.
    if (!merged.hasLoad && program.hasLoad) merged.hasLoad = true, merged.load = program.load;
    if (!merged.hasTemperature && program.hasTemperature)
        merged.hasTemperature = true, merged.temperature = program.temperature;
    if (!merged.hasMemoryUsed && program.hasMemoryUsed)
        merged.hasMemoryUsed = true, merged.memoryUsed = program.memoryUsed;
    if (!merged.hasClock && program.hasClock) merged.hasClock = true, merged.clock = program.clock;
    return merged;
}
