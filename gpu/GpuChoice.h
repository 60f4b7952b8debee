#pragma once
// The reader for the user's choice of card. A chosen card that is not there
// (taken out, its driver gone) gives way to Automatic for as long as it is
// missing, and is read again once it is back; the choice itself stays.

#include "GpuReaders.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GpuChoice {
public:
    using Lister = std::function<std::vector<GpuCard>()>;
    using Automatic = std::function<std::unique_ptr<GpuVendor>()>;

    // While the chosen card is missing, or once it falls silent until a look
    // finds it there, it is looked for this often (collection cycles, about
    // 10 s): a listing loads the vendor libraries, too dear for every cycle.
    static constexpr int recheckCycles = 33;

    explicit GpuChoice(Lister list = listGpuCards, Automatic automatic = chooseGpuReader);
    GpuChoice(const GpuChoice&) = delete;
    GpuChoice& operator=(const GpuChoice&) = delete;

    // The card of this identity from now on; empty is Automatic. Reads
    // anew at once, even for the same identity.
    void choose(const std::wstring& identity);

    // One collection cycle: the present card's figures (all zero without a
    // reader), after the look for the chosen card when one is due.
    GpuStats read();

    bool hasReader() const { return reader != nullptr; }
    // The card read, as its reader names it; empty without a reader.
    const std::wstring& name() const { return readerName; }
    // The chosen card is the one read (false for Automatic).
    bool following() const { return followingChoice; }
    // The card's place among the listed cards of its name: 0 for the first,
    // and for Automatic's, which is the first its library lists.
    int place() const { return followingChoice ? chosenPlace : 0; }
    // Whether the reader changed since the last call (a fallback or a return).
    bool takeChange();

private:
    void openChosen(const std::vector<GpuCard>& cards);
    void lookForChosen();
    void take(std::unique_ptr<GpuVendor> next);

    Lister list;
    Automatic automatic;
    std::wstring chosen;
    std::unique_ptr<GpuVendor> reader;
    std::wstring readerName;
    bool followingChoice = false;
    int chosenPlace = 0;
    bool answering = true;
    bool foundSilent = false;  // a look found the chosen card there since it last answered
    bool changed = false;
    int cyclesSinceLook = 0;
};
