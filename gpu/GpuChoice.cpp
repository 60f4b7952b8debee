#include "GpuChoice.h"

#include <algorithm>

namespace {

const GpuCard* find(const std::vector<GpuCard>& cards, const std::wstring& identity) {
    auto it = std::find_if(cards.begin(), cards.end(), [&](const GpuCard& c) { return c.identity == identity; });
    return it == cards.end() ? nullptr : &*it;
}

}  // namespace

GpuChoice::GpuChoice(Lister list, Automatic automatic) : list(std::move(list)), automatic(std::move(automatic)) {
    take(this->automatic());
    changed = false;
}

void GpuChoice::take(std::unique_ptr<GpuVendor> next) {
    reader = std::move(next);
    readerName = reader ? reader->getName() : std::wstring();
    answering = true;
    foundSilent = false;
    cyclesSinceLook = 0;
    changed = true;
}

void GpuChoice::openChosen(const std::vector<GpuCard>& cards) {
    // The old reader gives its library back before the next one loads it.
    reader.reset();
    const GpuCard* card = find(cards, chosen);
    chosenPlace = 0;
    if (card)
        for (const GpuCard* other = cards.data(); other != card; ++other) chosenPlace += other->name == card->name;
    std::unique_ptr<GpuVendor> next = card && card->open ? card->open() : nullptr;
    followingChoice = next != nullptr;
    take(next ? std::move(next) : automatic());
}

void GpuChoice::choose(const std::wstring& identity) {
    chosen = identity;
    reader.reset();
    if (chosen.empty()) {
        followingChoice = false;
        take(automatic());
        return;
    }
    openChosen(list());
}

void GpuChoice::lookForChosen() {
    // A card found there though silent (no sensors, between two readings)
    // is not listed for again until it has answered: a listing loads the
    // vendor libraries on the frame thread.
    if (chosen.empty() || (followingChoice && (answering || foundSilent))) return;
    if (++cyclesSinceLook < recheckCycles) return;
    cyclesSinceLook = 0;
    std::vector<GpuCard> cards = list();
    bool present = find(cards, chosen) != nullptr;
    if (followingChoice && !present) {
        followingChoice = false;
        reader.reset();
        take(automatic());
    } else if (!followingChoice && present) {
        openChosen(cards);
    } else if (followingChoice) {
        foundSilent = true;
    }
}

GpuStats GpuChoice::read() {
    lookForChosen();
    if (!reader) return {};
    GpuStats stats = reader->getStats();
    // A card taken out answers nothing; video memory alone can be a constant.
    answering = stats.hasLoad || stats.hasTemperature || stats.hasClock;
    if (answering) foundSilent = false;
    return stats;
}

bool GpuChoice::takeChange() {
    bool was = changed;
    changed = false;
    return was;
}
