#pragma once
// The sensor program's cards beside the vendor libraries' cards: each known
// by its sensor's name, a card both report listed once (under the vendor
// library's identity), and its figures filling those the vendor library
// does not give.

#include "CardIdentity.h"
#include "GpuVendor.h"
#include "SensorSet.h"
#include "SensorTable.h"

#include <string>
#include <vector>

struct SensorCard {
    std::wstring identity;  // "sensor:" and the name shown
    std::wstring shown;     // the sensor's name; "(2)" after it for the second card of that name
    GpuFigures figures;
};

// Every card of the readings, in the program's order, which keeps a twin's
// "(2)" its own across restarts. The first card of a name is "sensor:" and
// the name, as a choice of it was always stored.
std::vector<SensorCard> sensorCards(const SensorSet& readings);

// The card of this identity, or null.
const SensorCard* findSensorCard(const std::vector<SensorCard>& cards, const std::wstring& identity);

// Whether a vendor library's card name and a sensor program's are one
// model's: they differ only in case, spacing, "(R)"/"(TM)" marks, or a
// leading maker's name that one of them leaves out ("GeForce GTX 1080" from
// an older NVIDIA driver, "NVIDIA GeForce GTX 1080" from the program).
bool sameModel(const std::wstring& vendorName, const std::wstring& programName);

// The program's card that is the vendor library's card of this name and
// place among the vendor's cards of that name (0: the first); null when the
// program shows no such card.
const SensorCard* sameCard(const std::vector<SensorCard>& cards, const std::wstring& vendorName, int place);

// One entry of the Settings dialog's card list.
struct CardChoice {
    std::wstring identity;  // what a choice of it stores
    std::wstring name;
    std::wstring alias = {};  // the program's identity of a vendor card, as an earlier choice may have stored it
};

// The vendor libraries' cards in their order, each one entry with the
// program's card it is; then the program's other cards.
std::vector<CardChoice> cardChoices(const std::vector<CardName>& vendorCards,
                                    const std::vector<SensorCard>& programCards);

// The vendor library's figures, and the program's for those it does not give.
GpuStats mergedFigures(const GpuStats& vendor, const GpuStats& program);
