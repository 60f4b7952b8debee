#include "GpuReaders.h"

#include "GpuAmd.h"
#include "GpuNvidia.h"

namespace {

template <typename Reader>
std::vector<GpuCard> cardsOf() {
    std::vector<GpuCard> cards;
    for (CardName& card : Reader::listCards()) {
        std::wstring identity = card.identity;
        cards.push_back({std::move(card.identity), std::move(card.name), [identity]() -> std::unique_ptr<GpuVendor> {
                             auto reader = std::make_unique<Reader>(identity);
                             if (!reader->init()) return nullptr;
                             return reader;
                         }});
    }
    return cards;
}

// In the order Automatic tries them.
using CardSource = std::vector<GpuCard> (*)();
constexpr CardSource cardSources[] = {
    cardsOf<GpuNvidia>,
    cardsOf<GpuAmd>,
};

}  // namespace

std::vector<GpuCard> listGpuCards() {
    std::vector<GpuCard> cards;
    for (CardSource source : cardSources)
        for (GpuCard& card : source()) cards.push_back(std::move(card));
    return cards;
}

std::unique_ptr<GpuVendor> chooseGpuReader() {
    {
        auto nvidia = std::make_unique<GpuNvidia>();
        if (nvidia->init()) return nvidia;
        // Leaving this scope unloads NVAPI before AMD's library is tried.
    }
    auto amd = std::make_unique<GpuAmd>();
    if (amd->init()) return amd;
    return nullptr;
}
