#pragma once
// Class ids the collector creates, and the system's policy-configuration
// interface, which sets the default audio endpoint. That interface is not in
// the published headers: it is declared here from its identifiers and its
// table of methods. Only SetDefaultEndpoint (slot 12) is called; the other
// methods keep their slots and take placeholders for arguments we never pass.

#include <windows.h>

#include <mmdeviceapi.h>

inline constexpr GUID mmDeviceEnumeratorClass = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
inline constexpr GUID policyConfigClass = {
    0x294935CE, 0xF637, 0x4E7C, {0xA4, 0x1B, 0xAB, 0x25, 0x54, 0x60, 0xB8, 0x62}};
inline constexpr GUID policyConfigInterface = {
    0x568B9108, 0x44BF, 0x40B4, {0x90, 0x06, 0x86, 0xAF, 0xE5, 0xB5, 0xA6, 0x20}};

struct IPolicyConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMixFormat(PCWSTR deviceId, void* format) = 0;                  // 3
    virtual HRESULT STDMETHODCALLTYPE GetDeviceFormat(PCWSTR deviceId, INT useDefault, void* format) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE SetDeviceFormat(PCWSTR deviceId, void* format, void* mixFormat) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE GetProcessingPeriod(PCWSTR deviceId, INT useDefault, void* defaultPeriod,
                                                          void* minimumPeriod) = 0;                        // 6
    virtual HRESULT STDMETHODCALLTYPE SetProcessingPeriod(PCWSTR deviceId, void* period) = 0;            // 7
    virtual HRESULT STDMETHODCALLTYPE GetShareMode(PCWSTR deviceId, void* mode) = 0;                     // 8
    virtual HRESULT STDMETHODCALLTYPE SetShareMode(PCWSTR deviceId, void* mode) = 0;                     // 9
    virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(PCWSTR deviceId, const void* key, void* value) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE SetPropertyValue(PCWSTR deviceId, const void* key, void* value) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(PCWSTR deviceId, ERole role) = 0;              // 12
    virtual HRESULT STDMETHODCALLTYPE SetEndpointVisibility(PCWSTR deviceId, INT visible) = 0;          // 13
};
