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
