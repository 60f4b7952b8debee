/*
 * Runs a WQL SELECT against a WMI namespace and turns the returned objects into rows of plain
 * values. SystemWmi::select has wqlSelect build the query, finds or makes the namespace's
 * connection, then fetches batches until the last one or the deadline, passing each property
 * through wmiValueOf. The locator and the connections live in Impl between calls. An error from
 * the query or a fetch drops that namespace's connection, while a timeout keeps it.
 */
#include "Wmi.h"

#include "ScopedWin.h"

#include <wbemidl.h>

#include <map>
#include <utility>

namespace {

// A BSTR we allocated, freed on every path.
class Bstr {
public:
    // Null when the allocation fails, so users test the object before passing it on.
    explicit Bstr(const std::wstring& text)
        : value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    // Lets a vector hold these. The source is left null, which SysFreeString ignores, so the
    // string is freed once.
    Bstr(Bstr&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
    Bstr& operator=(Bstr&&) = delete;
    BSTR get() const { return value; }
    explicit operator bool() const { return value != nullptr; }

private:
    BSTR value;
};

// A VARIANT cleared on every path.
class Variant {
public:
    // VariantClear reads the type field, so it must be set even if nothing is ever stored.
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT value;
};

// WMI's own checks want to impersonate; the process-wide default of COM
// only identifies. Set on each proxy rather than for the whole process, which
// is the audio side's too. In-process objects have no proxy and refuse: harmless.
void allowImpersonation(IUnknown* proxy) {
    CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

// The query returns before it has run, so a missing class may show only at the first Next; fail()
// therefore asks this as well.
bool missingThere(HRESULT hr) {
    return hr == static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE) || hr == static_cast<HRESULT>(WBEM_E_INVALID_CLASS) ||
           hr == static_cast<HRESULT>(WBEM_E_NOT_FOUND);
}

constexpr ULONG batchSize = 64;

}  // namespace

WmiValue wmiValueOf(const VARIANT& v) {
    // An array's vt carries the VT_ARRAY flag, so it matches no case here and ends as unusable, as
    // booleans do.
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return {};
    case VT_BSTR: {
        // A null BSTR stands for an empty string by COM convention: Text, not Missing.
        if (!v.bstrVal) return WmiValue::ofText({});
        std::wstring text(v.bstrVal, SysStringLen(v.bstrVal));
        // A BSTR may carry NULs; what follows one is not part of a name.
        if (size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
        return WmiValue::ofText(std::move(text));
    }
    case VT_R4: return WmiValue::ofNumber(v.fltVal);
    case VT_R8: return WmiValue::ofNumber(v.dblVal);
    case VT_I1: return WmiValue::ofNumber(v.cVal);
    case VT_UI1: return WmiValue::ofNumber(v.bVal);
    case VT_I2: return WmiValue::ofNumber(v.iVal);
    case VT_UI2: return WmiValue::ofNumber(v.uiVal);
    case VT_I4: return WmiValue::ofNumber(v.lVal);
    case VT_UI4: return WmiValue::ofNumber(v.ulVal);
    case VT_INT: return WmiValue::ofNumber(v.intVal);
    case VT_UINT: return WmiValue::ofNumber(v.uintVal);
    // A double holds integers exactly only up to 2^53; larger ones are rounded.
    case VT_I8: return WmiValue::ofNumber(static_cast<double>(v.llVal));
    case VT_UI8: return WmiValue::ofNumber(static_cast<double>(v.ullVal));
    default:
        return WmiValue::unusable();
    }
}

bool wqlSelect(const std::wstring& className, const std::vector<std::wstring>& properties, std::wstring& query) {
    // Names go into the query unquoted, so a space, quote or comma in one would change its
    // meaning. Only ASCII letters count, whatever the locale.
    auto isName = [](const std::wstring& name) {
        if (name.empty()) return false;
        for (wchar_t c : name)
            if (!(c == L'_' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')))
                return false;
        return true;
    };
    if (!isName(className) || properties.empty()) return false;
    // On false the query may be left half built: "Name" followed by "a b" leaves "SELECT Name".
    // Use it only after true.
    query = L"SELECT ";
    for (size_t i = 0; i < properties.size(); ++i) {
        if (!isName(properties[i])) return false;
        if (i) query += L", ";
        query += properties[i];
    }
    query += L" FROM " + className;
    return true;
}

// Members go in reverse order, so the connections are released before the locator. All of it must
// happen while COM is still initialised on the thread.
struct SystemWmi::Impl {
    Tiravo::ComPtr<IWbemLocator> locator;
    std::map<std::wstring, Tiravo::ComPtr<IWbemServices>> services;
};

SystemWmi::SystemWmi() : impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
SystemWmi::~SystemWmi() = default;

WmiStatus SystemWmi::select(const std::wstring& nameSpace, const std::wstring& className,
                            const std::vector<std::wstring>& properties, std::vector<WmiRow>& rows, int timeoutMs) {
    rows.clear();
    // The clock starts before connecting, so a slow connection uses up the query's time: 3 s of
    // connecting with a timeoutMs of 1000 gives TimedOut before the first fetch. A negative time
    // counts as 0.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);

    std::wstring wql;
    if (!wqlSelect(className, properties, wql)) return WmiStatus::Failed;

    // Made on first use and then kept. After a failure it is left empty, so the next select tries
    // again.
    if (!impl->locator &&
        (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                 impl->locator.putVoid())) ||
         !impl->locator)) {
        impl->locator.reset();
        return WmiStatus::Failed;
    }

    auto found = impl->services.find(nameSpace);
    if (found == impl->services.end()) {
        ++connects;
        Bstr path(nameSpace);
        if (!path) return WmiStatus::Failed;
        Tiravo::ComPtr<IWbemServices> service;
        // Not WBEM_FLAG_CONNECT_USE_MAX_WAIT, which means up to two minutes: the
        // caller runs on a worker of its own, whose reading the collector
        // stops taking once it is late.
        HRESULT hr = impl->locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                                  service.put());
        // A failed connection is not stored, so the next select attempts it afresh.
        if (FAILED(hr) || !service) return missingThere(hr) ? WmiStatus::NoNamespace : WmiStatus::Failed;
        allowImpersonation(service.get());
        found = impl->services.emplace(nameSpace, std::move(service)).first;
    }

    // Any error below drops the connection, so the next select makes it anew.
    auto fail = [&](HRESULT hr) {
        // This leaves found dangling, so fail() may only be used to return.
        impl->services.erase(nameSpace);
        rows.clear();
        return missingThere(hr) ? WmiStatus::NoNamespace : WmiStatus::Failed;
    };

    Bstr language(L"WQL");
    Bstr text(wql);
    if (!language || !text) return WmiStatus::Failed;
    Tiravo::ComPtr<IEnumWbemClassObject> results;
    // With these flags the call returns without waiting for rows, which lets the deadline below
    // govern the wait, and the results can be read just once.
    HRESULT hr = found->second->ExecQuery(language.get(), text.get(),
                                          WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                          results.put());
    if (FAILED(hr) || !results) return fail(hr);
    allowImpersonation(results.get());

    // Allocated once for all rows, in the order of properties, which is the order of the values in
    // each row.
    std::vector<Bstr> names;
    names.reserve(properties.size());
    for (const auto& p : properties) {
        names.emplace_back(p);
        if (!names.back()) return WmiStatus::Failed;
    }

    for (;;) {
        ULONGLONG now = GetTickCount64();
        // Releasing the enumerator abandons what the provider has not sent yet.
        if (now >= deadline) {
            rows.clear();
            return WmiStatus::TimedOut;
        }
        IWbemClassObject* batch[batchSize] = {};
        ULONG returned = 0;
        // The remaining time never exceeds timeoutMs, so it fits a long. Running out of time here
        // is a success code: the rows received are added, and the next turn of the loop returns
        // TimedOut.
        hr = results->Next(static_cast<long>(deadline - now), batchSize, batch, &returned);
        if (returned > batchSize) returned = batchSize;
        std::vector<Tiravo::ComPtr<IWbemClassObject>> owned(returned);
        // Ownership is taken before hr is looked at, so objects that came with an error are
        // released too.
        for (ULONG i = 0; i < returned; ++i) *owned[i].put() = batch[i];
        if (FAILED(hr)) return fail(hr);

        for (auto& object : owned) {
            if (!object) continue;
            WmiRow row;
            row.reserve(names.size());
            for (const auto& name : names) {
                Variant value;
                // A property that cannot be read still takes its place as Missing; otherwise later
                // values would shift to the wrong names.
                if (FAILED(object->Get(name.get(), 0, &value.value, nullptr, nullptr)))
                    row.emplace_back();
                else
                    row.push_back(wmiValueOf(value.value));
            }
            rows.push_back(std::move(row));
        }
        // Tested after the rows are added, because the last batch may hold some. No rows at all is
        // Ok too.
        if (hr == WBEM_S_FALSE) return WmiStatus::Ok;  // the last batch
    }
}
