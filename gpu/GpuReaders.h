#pragma once
// Every card the vendor libraries can see, and a reader for each. A source
// of cards is one function in the list in GpuReaders.cpp.

#include "CardIdentity.h"
#include "GpuVendor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One card: who it is, what Settings calls it, and how to read it (null
// when it cannot be read now).
struct GpuCard {
    std::wstring identity;
    std::wstring name;
    std::function<std::unique_ptr<GpuVendor>()> open;
};

// Every source's cards in the sources' order: NVIDIA's, then AMD's.
std::vector<GpuCard> listGpuCards();

// The reader for this machine's card, as "Automatic" picks it: NVIDIA first,
// then AMD; null when neither library can read a card.
std::unique_ptr<GpuVendor> chooseGpuReader();
