// The display adapter library for the tests, as dxgi.dll beside a copy of the
// applet: its factory lists the adapters DXGI_STANDIN_ADAPTERS names, as
// "name|dedicated MB|shared MB[|vendor id in hex]" joined by ";" (none when
// unset). Wine's own lists a made-up adapter only.
#include <windows.h>
#include <dxgi.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr UINT microsoftVendor = 0x1414;
constexpr uint64_t bytesPerMb = 1024ull * 1024ull;

DXGI_ADAPTER_DESC1 describe(const std::wstring& entry, UINT index) {
    std::vector<std::wstring> fields(1);
    for (wchar_t c : entry) {
        if (c == L'|') fields.emplace_back();
        else fields.back() += c;
    }
    fields.resize(4);
    DXGI_ADAPTER_DESC1 desc{};
    wcsncpy(desc.Description, fields[0].c_str(), sizeof desc.Description / sizeof desc.Description[0] - 1);
    desc.DedicatedVideoMemory = static_cast<SIZE_T>(wcstoull(fields[1].c_str(), nullptr, 10) * bytesPerMb);
    desc.SharedSystemMemory = static_cast<SIZE_T>(wcstoull(fields[2].c_str(), nullptr, 10) * bytesPerMb);
    desc.VendorId = static_cast<UINT>(wcstoul(fields[3].c_str(), nullptr, 16));
    if (desc.VendorId == microsoftVendor) desc.Flags = DXGI_ADAPTER_FLAG_SOFTWARE;
    desc.AdapterLuid.LowPart = 0x1000 + index;
    return desc;
}

std::vector<DXGI_ADAPTER_DESC1> adaptersFromEnvironment() {
    std::vector<DXGI_ADAPTER_DESC1> out;
    wchar_t text[4096];
    DWORD n = GetEnvironmentVariableW(L"DXGI_STANDIN_ADAPTERS", text, 4096);
    if (n == 0 || n >= 4096) return out;
    std::wstring list(text, n), entry;
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == L';') {
            if (!entry.empty()) out.push_back(describe(entry, static_cast<UINT>(out.size())));
            entry.clear();
        } else {
            entry += list[i];
        }
    }
    return out;
}

// Reference counting and the interfaces of one object; T is its most derived
// interface, the rest its bases.
template <typename T, typename... Bases>
class Object : public T {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDXGIObject) || iid == __uuidof(T) ||
            ((iid == __uuidof(Bases)) || ...)) {
            *out = static_cast<T*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return DXGI_ERROR_NOT_FOUND; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override {
        if (parent) *parent = nullptr;
        return E_NOINTERFACE;
    }

protected:
    virtual ~Object() = default;

private:
    std::atomic<ULONG> refs{1};
};

class Adapter final : public Object<IDXGIAdapter1, IDXGIAdapter> {
public:
    explicit Adapter(const DXGI_ADAPTER_DESC1& desc) : desc(desc) {}
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT, IDXGIOutput** output) override {
        if (output) *output = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* out) override {
        if (!out) return E_INVALIDARG;
        static_assert(sizeof(DXGI_ADAPTER_DESC) <= sizeof(DXGI_ADAPTER_DESC1));
        std::memcpy(out, &desc, sizeof *out);  // the same fields, Flags last
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* out) override {
        if (!out) return E_INVALIDARG;
        *out = desc;
        return S_OK;
    }

private:
    DXGI_ADAPTER_DESC1 desc;
};

class Factory final : public Object<IDXGIFactory1, IDXGIFactory> {
public:
    Factory() : adapters(adaptersFromEnvironment()) {}
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT i, IDXGIAdapter** out) override {
        IDXGIAdapter1* adapter = nullptr;
        HRESULT hr = EnumAdapters1(i, &adapter);
        if (out) *out = adapter;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* window) override {
        if (window) *window = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain** chain) override {
        if (chain) *chain = nullptr;
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter** out) override {
        if (out) *out = nullptr;
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT i, IDXGIAdapter1** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (i >= adapters.size()) return DXGI_ERROR_NOT_FOUND;
        *out = new Adapter(adapters[i]);
        return S_OK;
    }
    BOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }

private:
    std::vector<DXGI_ADAPTER_DESC1> adapters;
};

HRESULT create(REFIID iid, void** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* factory = new Factory;
    HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory1(REFIID iid, void** out) { return create(iid, out); }
__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory(REFIID iid, void** out) { return create(iid, out); }

}  // extern "C"
