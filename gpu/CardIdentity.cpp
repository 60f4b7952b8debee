#include "CardIdentity.h"

#include <cctype>
#include <cstdio>
#include <map>

std::wstring pciIdentity(int vendor, std::optional<uint32_t> device, int bus, int slot, int function) {
    wchar_t deviceText[16] = L"";
    if (device) swprintf(deviceText, 16, L"%04x", *device);
    wchar_t text[96];
    swprintf(text, 96, L"pci:%d:%ls:%d:%d.%d", vendor, deviceText, bus, slot, function);
    return text;
}

std::optional<uint32_t> pciDeviceOf(std::string_view pnp) {
    // Case as Windows writes it varies between drivers.
    std::string upper(pnp);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t at = upper.find("DEV_");
    if (at == std::string::npos) return std::nullopt;
    uint32_t device = 0;
    size_t digits = 0;
    for (size_t i = at + 4; i < upper.size() && digits < 4 && std::isxdigit(static_cast<unsigned char>(upper[i]));
         ++i, ++digits)
        device = device * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(upper[i]))
                                                         ? upper[i] - '0'
                                                         : upper[i] - 'A' + 10);
    if (digits != 4) return std::nullopt;
    return device;
}

std::vector<std::wstring> nameIdentities(std::wstring_view source, const std::vector<std::wstring>& names) {
    std::vector<std::wstring> identities;
    std::map<std::wstring, int> seen;
    for (const std::wstring& name : names)
        identities.push_back(std::wstring(source) + L":" + name + L"#" + std::to_wstring(seen[name]++));
    return identities;
}

std::vector<std::wstring> toldApart(const std::vector<std::wstring>& names) {
    std::vector<std::wstring> shown;
    std::map<std::wstring, int> seen;
    for (const std::wstring& name : names) {
        int place = ++seen[name];
        shown.push_back(place == 1 ? name : name + L" (" + std::to_wstring(place) + L")");
    }
    return shown;
}
