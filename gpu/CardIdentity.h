#pragma once
// Who a card is, across reboots and driver updates: its PCI vendor, device
// and bus location where the library gives them, else its name and its
// place among the cards of the same name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A card a source can see.
struct CardName {
    std::wstring identity;
    std::wstring name;
    bool operator==(const CardName&) const = default;
};

// "pci:1002:73bf:3:0.0": vendor as the library states it, device in hex
// (empty when unknown), then bus, device and function on the bus.
std::wstring pciIdentity(int vendor, std::optional<uint32_t> device, int bus, int slot, int function);

// The device id of a Plug and Play id such as "PCI\VEN_1002&DEV_73BF&...".
std::optional<uint32_t> pciDeviceOf(std::string_view pnp);

// "source:name#n", n counting the cards of that name before it, so another
// card added or gone leaves the others' identities as they were.
std::vector<std::wstring> nameIdentities(std::wstring_view source, const std::vector<std::wstring>& names);

// The names as a list shows them: the second card of a name and those after
// it marked "(2)", "(3)", ... in the order given, so twins are told apart.
std::vector<std::wstring> toldApart(const std::vector<std::wstring>& names);
