#include "GpuFixture.h"
#include "GpuReaders.h"
#include "TestSupport.h"

using namespace gpustandin;

namespace {

class Readers : public GpuStandIns {};

// Works in another current folder for its lifetime.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t old[MAX_PATH];
        previous.assign(old, GetCurrentDirectoryW(MAX_PATH, old));
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(previous.c_str()); }

private:
    std::wstring previous;
};

std::wstring lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

TEST_F(Readers, NvidiaIsTriedFirst) {
    installNvidia();
    installAmd();
    auto reader = chooseGpuReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->getName(), L"NVIDIA GeForce RTX 3070");
    EXPECT_EQ(adlSeen().module.attaches, 0);
    reader.reset();
}

TEST_F(Readers, AmdIsTriedOnlyOnceNvapiIsUnloaded) {
    installNvidia();
    installAmd();
    nv().gpuCount = 0;  // a driver without a GPU
    auto reader = chooseGpuReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->getName(), L"AMD Radeon RX 7900 XTX");
    EXPECT_EQ(nvSeen().calls[NvUnload], 1);
    EXPECT_EQ(nvSeen().module.detaches, 1);
    EXPECT_LT(nvSeen().callSeq[NvUnload], adlSeen().module.attachSeq);
    EXPECT_LT(nvSeen().module.detachSeq, adlSeen().module.attachSeq);
    reader.reset();
}

TEST_F(Readers, WithoutAReadableCardThereIsNoReader) {
    // Neither library installed.
    EXPECT_EQ(chooseGpuReader(), nullptr);

    // Both installed, neither finds a card; both are tried and given back.
    installNvidia();
    installAmd();
    nv().gpuCount = 0;
    adl().adapters = 0;
    EXPECT_EQ(chooseGpuReader(), nullptr);
    EXPECT_EQ(nvSeen().calls[NvEnumPhysicalGpus], 1);
    EXPECT_EQ(adlSeen().calls[AdlNumberOfAdaptersGet], 1);
    EXPECT_EQ(adlSeen().calls[AdlDestroy], 1);
    EXPECT_EQ(nvSeen().module.detaches, 1);
    EXPECT_EQ(adlSeen().module.detaches, 1);
}

TEST_F(Readers, LibrariesBesideTheProgramOrInTheCurrentFolderAreNeverLoaded) {
    testsupport::TempDir current(L"gpu-current");
    CurrentFolder inCurrent(current.path());

    // Nothing in the system folder: no reader, and no planted copy ran.
    for (const std::wstring& folder : {StandInHost::programFolder(), current.path()}) {
        SCOPED_TRACE(testsupport::toUtf8(folder));
        ASSERT_TRUE(host.install(L"NvapiStandIn.dll", L"nvapi64.dll", folder));
        ASSERT_TRUE(host.install(L"AdlStandIn.dll", L"atiadlxx.dll", folder));
        EXPECT_EQ(chooseGpuReader(), nullptr);
        EXPECT_EQ(nvSeen().module.attaches, 0);
        EXPECT_EQ(adlSeen().module.attaches, 0);
        ASSERT_TRUE(host.removeAll());
    }

    // With copies everywhere, the system folder's are the ones that answer.
    for (const std::wstring& folder : {StandInHost::programFolder(), current.path()}) {
        ASSERT_TRUE(host.install(L"NvapiStandIn.dll", L"nvapi64.dll", folder));
        ASSERT_TRUE(host.install(L"AdlStandIn.dll", L"atiadlxx.dll", folder));
    }
    installNvidia();
    installAmd();
    nv().gpuCount = 0;
    auto reader = chooseGpuReader();
    ASSERT_TRUE(reader);
    std::wstring system = lower(StandInHost::systemFolder());
    EXPECT_EQ(lower(nvSeen().module.path), system + L"\\nvapi64.dll");
    EXPECT_EQ(lower(adlSeen().module.path), system + L"\\atiadlxx.dll");
    EXPECT_EQ(nvSeen().module.attaches, 1);
    EXPECT_EQ(adlSeen().module.attaches, 1);
    reader.reset();
}

namespace {

// Two NVIDIA cards of their own names and temperatures.
void playTwoNvidia(gpustandin::NvConfig& n) {
    n.gpuCount = 2;
    n.gpu[0] = {1, "NVIDIA GeForce RTX 3070", 37, 64, 1'531'000};
    n.gpu[1] = {1, "NVIDIA GeForce GT 1030", 12, 41, 1'227'000};
}

// One AMD card listed twice (two logical adapters on one bus), with a
// decoy of another maker between.
void playAmdCard(gpustandin::AdlConfig& a) {
    a.adapters = a.infoEntries = 3;
    a.card = 0;
    a.entry[0] = {gpustandin::adlAmdVendor, 1, 1, 0, 6, "AMD Radeon RX 6800", 4, 0, 0,
                  "PCI\\VEN_1002&DEV_73BF&SUBSYS_0E3A1002"};
    a.entry[1] = {4318, 1, 1, 0, 6, "Another maker", 2, 0, 0, "PCI\\VEN_10DE&DEV_2484"};
    a.entry[2] = {gpustandin::adlAmdVendor, 1, 1, 0, 6, "AMD Radeon RX 6800", 4, 0, 0,
                  "PCI\\VEN_1002&DEV_73BF&SUBSYS_0E3A1002"};
}

std::vector<CardName> named(const std::vector<GpuCard>& cards) {
    std::vector<CardName> out;
    for (const GpuCard& c : cards) out.push_back({c.identity, c.name});
    return out;
}

}  // namespace

TEST_F(Readers, EveryCardOfEverySourceIsListedOnceInTheAutomaticOrder) {
    installNvidia();
    installAmd();
    playTwoNvidia(nv());
    playAmdCard(adl());
    std::vector<GpuCard> cards = listGpuCards();
    EXPECT_EQ(named(cards), (std::vector<CardName>{
                                {L"nvapi:NVIDIA GeForce RTX 3070#0", L"NVIDIA GeForce RTX 3070"},
                                {L"nvapi:NVIDIA GeForce GT 1030#0", L"NVIDIA GeForce GT 1030"},
                                {L"pci:1002:73bf:3:0.0", L"AMD Radeon RX 6800"},
                            }));
    EXPECT_EQ(nvSeen().calls[NvInitialize], nvSeen().calls[NvUnload]) << "the listing gives NVAPI back";
    EXPECT_EQ(adlSeen().liveContexts, 0) << "and ADL2's context";
}

TEST_F(Readers, TheChosenCardIsReadWhateverItsPlace) {
    installNvidia();
    installAmd();
    playTwoNvidia(nv());
    playAmdCard(adl());
    std::vector<GpuCard> cards = listGpuCards();
    ASSERT_EQ(cards.size(), 3u);

    auto second = cards[1].open();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getName(), L"NVIDIA GeForce GT 1030");
    GpuStats figures = second->getStats();
    EXPECT_EQ(figures.temperature, 41u);
    EXPECT_EQ(figures.load, 12u);
    EXPECT_EQ(nvSeen().handle[NvGetThermalSettings], nvHandle(1));
    second.reset();

    // A driver update numbers ADL2's adapters anew; the card is still the one at its bus location.
    adl().indexOffset = 5;
    adl().card = 5;
    auto amd = cards[2].open();
    ASSERT_TRUE(amd);
    EXPECT_EQ(amd->getName(), L"AMD Radeon RX 6800");
    EXPECT_TRUE(amd->getStats().hasTemperature);
    EXPECT_EQ(adlSeen().adapterIndex[AdlTemperatureGet], 5);
    amd.reset();

    // Taken out: the card cannot be opened.
    nv().gpuCount = 1;
    EXPECT_EQ(cards[1].open(), nullptr);
    adl().entry[0].present = adl().entry[2].present = 0;
    EXPECT_EQ(cards[2].open(), nullptr);
    EXPECT_EQ(adlSeen().liveContexts, 0);
}

TEST_F(Readers, ACardTakenOutAnswersNothingWhileTheOtherIsRead) {
    installNvidia();
    playTwoNvidia(nv());
    std::vector<GpuCard> cards = listGpuCards();
    ASSERT_EQ(cards.size(), 2u);
    auto second = cards[1].open();
    ASSERT_TRUE(second);
    auto cardsMeanwhile = listGpuCards();  // a listing beside a live reader
    EXPECT_EQ(cardsMeanwhile.size(), 2u);
    EXPECT_TRUE(second->getStats().hasTemperature) << "the listing left NVAPI initialised for the reader";
    nv().gpuCount = 1;
    GpuStats gone = second->getStats();
    EXPECT_FALSE(gone.hasLoad || gone.hasTemperature || gone.hasClock);
    second.reset();
}
