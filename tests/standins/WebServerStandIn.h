#pragma once
// A stand-in of LibreHardwareMonitor's web server: one thread of this test
// program listening on 127.0.0.1 (a port the system picks), answering every
// request with what the test set: a status, a body, a delay, and HTTP Basic
// credentials it wants. Stopped and joined by its destructor.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class WebServerStandIn {
public:
    struct Answer {
        std::string body;
        int status = 200;
        DWORD delayMs = 0;   // before the answer, as a server that hangs
        std::string user;    // wanted when not empty; otherwise any request is answered
        std::string password;
    };

    // port 0: one the system picks.
    explicit WebServerStandIn(uint16_t wanted = 0) {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(wanted);
        if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 8) != 0)
            return;
        int length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listeningPort = ntohs(address.sin_port);
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, serve, this, 0, nullptr);
    }
    ~WebServerStandIn() {
        if (thread) {
            SetEvent(stopEvent);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        if (stopEvent) CloseHandle(stopEvent);
        if (listener != INVALID_SOCKET) closesocket(listener);
        if (started) WSACleanup();
    }
    WebServerStandIn(const WebServerStandIn&) = delete;
    WebServerStandIn& operator=(const WebServerStandIn&) = delete;

    bool ok() const { return thread != nullptr; }
    uint32_t port() const { return listeningPort; }
    void answer(Answer a) {
        std::lock_guard<std::mutex> hold(lock);
        next = std::move(a);
    }
    int requests() const { return served.load(); }
    // The request line and headers of the last request.
    std::string lastRequest() const {
        std::lock_guard<std::mutex> hold(lock);
        return request;
    }

    // "Basic dXNlcjpwYXNz" for user "user", password "pass".
    static std::string basic(const std::string& user, const std::string& password) {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string in = user + ":" + password, out;
        for (size_t i = 0; i < in.size(); i += 3) {
            uint32_t n = static_cast<uint8_t>(in[i]) << 16;
            if (i + 1 < in.size()) n |= static_cast<uint8_t>(in[i + 1]) << 8;
            if (i + 2 < in.size()) n |= static_cast<uint8_t>(in[i + 2]);
            out += alphabet[(n >> 18) & 63];
            out += alphabet[(n >> 12) & 63];
            out += i + 1 < in.size() ? alphabet[(n >> 6) & 63] : '=';
            out += i + 2 < in.size() ? alphabet[n & 63] : '=';
        }
        return "Basic " + out;
    }

private:
    static DWORD WINAPI serve(void* self) {
        static_cast<WebServerStandIn*>(self)->loop();
        return 0;
    }
    bool stopping() const { return WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0; }

    void loop() {
        while (!stopping()) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(listener, &readable);
            timeval wait{0, 50000};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
            SOCKET client = accept(listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) continue;
            handle(client);
            closesocket(client);
        }
    }

    void handle(SOCKET client) {
        std::string got;
        char buffer[4096];
        while (got.find("\r\n\r\n") == std::string::npos && got.size() < 65536) {
            int n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            got.append(buffer, static_cast<size_t>(n));
        }
        Answer a;
        {
            std::lock_guard<std::mutex> hold(lock);
            a = next;
            request = got.substr(0, got.find("\r\n\r\n"));
        }
        served.fetch_add(1);
        // A hanging server: nothing until the delay is over, or the test ends.
        if (a.delayMs && WaitForSingleObject(stopEvent, a.delayMs) == WAIT_OBJECT_0) return;
        int status = a.status;
        std::string body = a.body;
        if (!a.user.empty() && got.find("Authorization: " + basic(a.user, a.password) + "\r\n") == std::string::npos) {
            status = 401;
            body = "<html><body>401</body></html>";
        }
        std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n";
        if (status == 401) head += "WWW-Authenticate: Basic realm=\"Libre Hardware Monitor\"\r\n";
        std::string whole = head + "\r\n" + body;
        for (size_t sent = 0; sent < whole.size();) {
            int n = send(client, whole.data() + sent, static_cast<int>(std::min<size_t>(whole.size() - sent, 65536)), 0);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
        shutdown(client, SD_SEND);
    }

    bool started = false;
    SOCKET listener = INVALID_SOCKET;
    uint32_t listeningPort = 0;
    HANDLE stopEvent = nullptr;
    HANDLE thread = nullptr;
    mutable std::mutex lock;
    Answer next;
    std::string request;
    std::atomic<int> served{0};
};
