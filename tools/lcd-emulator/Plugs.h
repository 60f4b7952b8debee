#pragma once
// Which of the two LCDs is plugged in, and when each is plugged or pulled
// while the applet runs: "mono-@40, mono+@3000ms" pulls the mono LCD after
// the 40th update since the library was loaded and plugs it in again three
// seconds after the loading.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace LcdEmu {

enum LcdKind : unsigned { KindMono = 1, KindColour = 2 };

class Plugs {
public:
    // initial: the LCDs plugged in at the start, "colour", "mono" or "both";
    // false for anything else. Items of events that do not parse are left
    // out and their text added to bad.
    static bool parseInitial(std::wstring_view text, unsigned& kinds);
    static Plugs parse(unsigned initial, std::wstring_view events, std::vector<std::wstring>& bad);

    // The kinds plugged in after this many updates and milliseconds since
    // the library was loaded; events apply in the order written.
    unsigned at(uint64_t updates, uint64_t ms) const;
    // Every kind that is plugged in at some time.
    unsigned ever() const;

private:
    struct Event {
        unsigned kind;
        bool plugged;
        bool byTime;
        uint64_t when;
    };
    unsigned initial_ = KindColour;
    std::vector<Event> events_;
};

}  // namespace LcdEmu
