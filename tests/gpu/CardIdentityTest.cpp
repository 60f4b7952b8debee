#include "CardIdentity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(CardIdentity, PciIdentityNamesVendorDeviceAndBusLocation) {
    EXPECT_EQ(pciIdentity(1002, 0x73BF, 3, 0, 0), L"pci:1002:73bf:3:0.0");
    EXPECT_EQ(pciIdentity(1002, 0x0001, 10, 2, 1), L"pci:1002:0001:10:2.1");
    EXPECT_EQ(pciIdentity(1002, std::nullopt, 3, 0, 0), L"pci:1002::3:0.0") << "no device id: the place still counts";
    EXPECT_NE(pciIdentity(1002, 0x73BF, 3, 0, 0), pciIdentity(1002, 0x73BF, 4, 0, 0)) << "twin cards on two buses";
}

TEST(CardIdentity, TheDeviceIdOfAPlugAndPlayId) {
    struct Case {
        const char* pnp;
        std::optional<uint32_t> device;
    };
    const std::vector<Case> cases = {
        {"PCI\\VEN_1002&DEV_73BF&SUBSYS_0E3A1002&REV_C1", 0x73BF},
        {"pci\\ven_1002&dev_744c&subsys_0e3b1002", 0x744C},
        {"PCI\\VEN_1002&DEV_73B", std::nullopt},       // cut short
        {"PCI\\VEN_1002&DEV_73GF&SUBSYS", std::nullopt},  // not hex
        {"PCI\\VEN_1002", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pciDeviceOf(c.pnp), c.device) << c.pnp;
}

TEST(CardIdentity, NamesCountOnlyTheCardsOfTheSameNameBefore) {
    EXPECT_EQ(nameIdentities(L"nvapi", {L"RTX 3070", L"GT 1030", L"RTX 3070", L""}),
              (std::vector<std::wstring>{L"nvapi:RTX 3070#0", L"nvapi:GT 1030#0", L"nvapi:RTX 3070#1", L"nvapi:#0"}));
    // The small card gone: the big ones keep who they are.
    EXPECT_EQ(nameIdentities(L"nvapi", {L"RTX 3070", L"RTX 3070"}),
              (std::vector<std::wstring>{L"nvapi:RTX 3070#0", L"nvapi:RTX 3070#1"}));
    EXPECT_TRUE(nameIdentities(L"nvapi", {}).empty());
}
