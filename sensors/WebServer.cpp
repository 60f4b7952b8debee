/*
 * Fetches sensor readings over HTTP from a web server on this machine and turns them into a
 * SensorSet. LibreWebServer::read asks its HttpGet for /data.json, has webServerReadings parse the
 * body, and on some failures sets a hint for the user. WinHttpGet is the default HttpGet: it keeps
 * one WinHTTP session across calls, opens a connection and a request for each get, and reduces
 * what went wrong to an HttpStatus. That status is what read goes by when it picks the hint.
 */
#include "WebServer.h"

#include "ScopedWin.h"
#include "SourceHints.h"
#include "TextUtil.h"

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

namespace {

void closeInternet(HINTERNET handle) { WinHttpCloseHandle(handle); }
using InternetHandle = Tiravo::UniqueResource<Tiravo::NullIsEmpty<HINTERNET, closeInternet>>;

// Text that held a password, wiped before it is freed.
template <typename Text>
void wipe(Text& text) {
    // Must come before clear(), after which size() is 0 and nothing would be overwritten.
    // SecureZeroMemory is used because the compiler may drop a plain memset of memory that is not
    // read again.
    if (!text.empty()) SecureZeroMemory(text.data(), text.size() * sizeof(text[0]));
    text.clear();
}

// "Authorization: Basic base64(user:password)", sent with the first request
// rather than after a 401: one round trip a second, not two.
std::wstring basicHeader(const WebServerSettings& server) {
    std::string pair = Tiravo::toUtf8(server.user) + ":" + Tiravo::toUtf8(server.password);
    DWORD chars = 0;
    const auto* bytes = reinterpret_cast<const BYTE*>(pair.data());
    std::wstring header;
    // With no buffer the call gives the length including the closing null, the second call the
    // length without it, hence the resize. For "a:b", 3 bytes, that is 5 and then 4. If either
    // call fails the header stays empty and the request goes out without credentials.
    if (CryptBinaryToStringW(bytes, static_cast<DWORD>(pair.size()), CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr,
                             &chars)) {
        std::wstring encoded(chars, L'\0');
        if (CryptBinaryToStringW(bytes, static_cast<DWORD>(pair.size()), CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF,
                                 encoded.data(), &chars)) {
            encoded.resize(chars);
            header = L"Authorization: Basic " + encoded;
        }
        wipe(encoded);
    }
    wipe(pair);
    return header;
}

// An error at (or within a tick of) the deadline is the deadline's, whatever
// code it comes with (Wine gives another than Windows).
HttpStatus failure(DWORD error, ULONGLONG deadline) {
    // Tested before the deadline, so a refused connection counts as NoServer however late it
    // comes. A connection error is tested after it: with a 1000 ms timeout, one at 985 ms is
    // TimedOut, one at 300 ms NoServer.
    if (error == ERROR_WINHTTP_CANNOT_CONNECT) return HttpStatus::NoServer;
    if (error == ERROR_WINHTTP_TIMEOUT || GetTickCount64() + 20 >= deadline) return HttpStatus::TimedOut;
    if (error == ERROR_WINHTTP_CONNECTION_ERROR) return HttpStatus::NoServer;
    return HttpStatus::Failed;
}

}  // namespace

struct WinHttpGet::Impl {
    InternetHandle session{WinHttpOpen(L"Pendravine", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0)};
};

WinHttpGet::WinHttpGet() : impl(std::make_unique<Impl>()) {}
WinHttpGet::~WinHttpGet() = default;

// The body holds data only when the result is Ok; a partial one is dropped on every failure.
HttpStatus WinHttpGet::get(const WebServerSettings& server, const wchar_t* path, std::string& body, int timeoutMs) {
    body.clear();
    // The port is checked before the cast to 16 bits, which would turn 65616 into 80.
    if (!impl->session || server.port == 0 || server.port > 65535) return HttpStatus::Failed;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    // Each step's own limit; the loop below holds the whole to the deadline.
    WinHttpSetTimeouts(impl->session.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs);

    InternetHandle connection(
        WinHttpConnect(impl->session.get(), L"127.0.0.1", static_cast<INTERNET_PORT>(server.port), 0));
    if (!connection) return failure(GetLastError(), deadline);
    InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request) return failure(GetLastError(), deadline);
    // No cookies, no redirects off the machine, no stored credentials of the user's.
    DWORD options = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
    // Has to be set before the request is sent. With authentication disabled, a 401 comes back as
    // a plain status code.
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &options, sizeof options);
    // The wait for the answer's head is an option of its own, 90 s unless set.
    DWORD wait = static_cast<DWORD>(timeoutMs);
    WinHttpSetTimeouts(request.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);

    std::wstring authorization = server.user.empty() ? std::wstring() : basicHeader(server);
    BOOL sent = WinHttpSendRequest(request.get(), authorization.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS
                                                                        : authorization.c_str(),
                                   authorization.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0,
                                   0, 0);
    // Taken before the wipe, as a later call may overwrite the thread's last error.
    DWORD sendError = GetLastError();
    wipe(authorization);
    if (!sent) return failure(sendError, deadline);
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return failure(GetLastError(), deadline);

    DWORD code = 0, size = sizeof code;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX))
        return HttpStatus::Failed;
    if (code == 401) return HttpStatus::Unauthorized;
    if (code != 200) return HttpStatus::OtherStatus;

    char chunk[16384];
    for (;;) {
        if (GetTickCount64() >= deadline) {
            body.clear();
            return HttpStatus::TimedOut;
        }
        DWORD got = 0;
        if (!WinHttpReadData(request.get(), chunk, sizeof chunk, &got)) {
            body.clear();
            return failure(GetLastError(), deadline);
        }
        // Zero bytes mark the end of the answer, so an empty body is also Ok.
        if (got == 0) return HttpStatus::Ok;
        // Checked before appending, so the body never grows past the limit; one of exactly that
        // size passes.
        if (body.size() + got > maxWebServerBody) {
            body.clear();
            return HttpStatus::TooLarge;
        }
        body.append(chunk, got);
    }
}

LibreWebServer::LibreWebServer() : LibreWebServer(std::make_unique<WinHttpGet>(), programRunning) {}

// running may be null; the hint to start the web server is then never given.
LibreWebServer::LibreWebServer(std::unique_ptr<HttpGet> http, ProgramRunningFn running)
    : http(std::move(http)), running(running) {}

bool LibreWebServer::read(SensorSet& readings) {
    readings.clear();
    lastHint.clear();
    status = http->get(server, L"/data.json", body, requestTimeoutMs);
    if (status == HttpStatus::Ok) {
        if (webServerReadings(body, readings) && !readings.empty()) return true;
        // Drops whatever the parser added before it failed, so a false return leaves readings
        // empty.
        readings.clear();
        return false;
    }
    if (status == HttpStatus::Unauthorized) {
        lastHint = sourceHints::wrongPassword;
    } else if (status == HttpStatus::NoServer) {
        // The program without its server: the one thing to do is in its Options menu.
        static const wchar_t* const names[] = {L"LibreHardwareMonitor.exe"};
        // Processes are looked up only when no server answered, not on every read.
        if (running && running(names, 1)) lastHint = sourceHints::startWebServer;
    }
    return false;
}
