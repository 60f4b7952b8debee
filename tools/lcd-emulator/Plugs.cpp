/*
 * Turns the settings text into a starting mask and a list of events, then answers queries by
 * replaying that list over the mask. parse() builds the list in one pass; at() and ever() only
 * read it. No position is remembered between calls, so equal counts give equal answers.
 */
#include "Plugs.h"

#include "Text.h"

namespace LcdEmu {
namespace {

// At most 18 digits, so the sum cannot overflow 64 bits. On failure value may hold a partial
// result.
bool parseNumber(std::wstring_view text, uint64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    return true;
}

}  // namespace

// kinds is written only on success; "none" succeeds with 0.
bool Plugs::parseInitial(std::wstring_view text, unsigned& kinds) {
    std::wstring value = asciiLower(trim(text));
    if (value == L"colour" || value == L"color") kinds = KindColour;
    else if (value == L"mono") kinds = KindMono;
    else if (value == L"both") kinds = KindMono | KindColour;
    else if (value == L"none") kinds = 0;
    else return false;
    return true;
}

Plugs Plugs::parse(unsigned initial, std::wstring_view text, std::vector<std::wstring>& bad) {
    Plugs plugs;
    plugs.initial_ = initial;
    while (!text.empty()) {
        size_t end = text.find_first_of(L",;");
        std::wstring item = asciiLower(trim(text.substr(0, end)));
        // Blank items, as after a trailing comma, are skipped without being reported.
        if (!item.empty()) {
            Event event{};
            std::wstring_view rest = item;
            bool ok = true;
            if (rest.starts_with(L"mono")) {
                event.kind = KindMono;
                rest.remove_prefix(4);
            } else if (rest.starts_with(L"colour")) {
                event.kind = KindColour;
                rest.remove_prefix(6);
            } else {
                ok = false;
            }
            if (ok && !rest.empty() && (rest[0] == L'+' || rest[0] == L'-')) {
                event.plugged = rest[0] == L'+';
                rest.remove_prefix(1);
            } else {
                ok = false;
            }
            if (ok && rest.starts_with(L"@")) rest.remove_prefix(1);
            else ok = false;
            // "3000ms" becomes 3000 by time; a bare "40" counts updates.
            if (ok && rest.ends_with(L"ms")) {
                event.byTime = true;
                rest.remove_suffix(2);
            }
            ok = ok && parseNumber(rest, event.when);
            if (ok)
                plugs.events_.push_back(event);
            else
                bad.emplace_back(trim(text.substr(0, end)));
        }
        if (end == std::wstring_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return plugs;
}

unsigned Plugs::at(uint64_t updates, uint64_t ms) const {
    unsigned kinds = initial_;
    for (const Event& e : events_) {
        // An event holds from its count onwards. Starting from 3, "mono-@40, mono+@3000ms" gives 2
        // at (40, 2999) and 3 at (40, 3000).
        if ((e.byTime ? ms : updates) < e.when) continue;
        kinds = e.plugged ? kinds | e.kind : kinds & ~e.kind;
    }
    return kinds;
}

// Times and pulls are ignored, so a kind in initial_ always counts.
unsigned Plugs::ever() const {
    unsigned kinds = initial_;
    for (const Event& e : events_)
        if (e.plugged) kinds |= e.kind;
    return kinds;
}

}  // namespace LcdEmu
