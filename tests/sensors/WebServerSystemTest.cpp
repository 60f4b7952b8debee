// The web server's reader through WinHTTP against the tests' own server on
// 127.0.0.1: what it answers, refuses, and how long it waits at most.
#include "SensorTable.h"
#include "WebServer.h"
#include "WebServerStandIn.h"
#include "WebServerTrees.h"

#include <gtest/gtest.h>

namespace {

bool programsRunning = false;
// Ignores the names it is given. The flag outlives a test, so a test that sets it has to put it
// back.
bool fakeRunning(const wchar_t* const*, int) { return programsRunning; }

struct Reader {
    explicit Reader(uint32_t port, std::wstring user = L"", std::wstring password = L"")
        : server(std::make_unique<WinHttpGet>(), fakeRunning) {
        server.configure({port, std::move(user), std::move(password)});
    }
    bool read() { return server.read(set); }
    LibreWebServer server;
    SensorSet set;
};

uint32_t closedPort() {
    WebServerStandIn gone;
    return gone.port();  // free again once it is destroyed
}

}  // namespace

TEST(WebServer, ReadsTheTreeOverHttp) {
    WebServerStandIn http;
    ASSERT_TRUE(http.ok());
    http.answer({webtrees::tree(webtrees::amdDesktop(61.4)), 200, 0, "", ""});
    Reader r(http.port());
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.server.lastStatus(), HttpStatus::Ok);
    EXPECT_EQ(r.server.hint(), L"");
    ProcessorFigures cpu = processorFigures(r.set);
    ASSERT_TRUE(cpu.hasTemperature);
    EXPECT_DOUBLE_EQ(cpu.temperature, 61.4);
    EXPECT_TRUE(gpuFigures(r.set).found);
    // `rfind` with position 0 can match only at the very start, so a result of 0 means the request
    // begins with this line.
    std::string request = http.lastRequest();
    EXPECT_EQ(request.rfind("GET /data.json HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(request.find("Authorization"), std::string::npos) << "no credentials without a user";
}

TEST(WebServer, BasicCredentialsAndAWrongPassword) {
    WebServerStandIn http;
    ASSERT_TRUE(http.ok());
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of "cret" is one. U+00E9 is the two bytes C3 A9 in UTF-8.
    http.answer({webtrees::tree(webtrees::amdDesktop()), 200, 0, "monitor", "s\xC3\xA9" "cret"});
    Reader right(http.port(), L"monitor", L"s\u00E9cret");
    EXPECT_TRUE(right.read()) << "the password in UTF-8, as the server compares it";
    Reader wrong(http.port(), L"monitor", L"guess");
    EXPECT_FALSE(wrong.read());
    EXPECT_EQ(wrong.server.lastStatus(), HttpStatus::Unauthorized);
    EXPECT_EQ(wrong.server.hint(), L"Web server password wrong");
    EXPECT_TRUE(wrong.set.empty());
    Reader none(http.port());
    EXPECT_FALSE(none.read());
    EXPECT_EQ(none.server.lastStatus(), HttpStatus::Unauthorized);
}

TEST(WebServer, AClosedPortIsAStartHintOrTheWebServersWhenTheProgramRuns) {
    Reader r(closedPort());
    programsRunning = false;
    EXPECT_FALSE(r.read());
    EXPECT_EQ(r.server.lastStatus(), HttpStatus::NoServer);
    EXPECT_EQ(r.server.hint(), L"") << "not running: the table's start hint";
    programsRunning = true;
    EXPECT_FALSE(r.read());
    EXPECT_EQ(r.server.hint(), L"Start LHM's web server!");
    programsRunning = false;
}

TEST(WebServer, AnswersThatAreNotItsTreeGiveNothing) {
    WebServerStandIn http;
    ASSERT_TRUE(http.ok());
    // The status tells how the HTTP exchange went, not whether the body was usable: the HTML page
    // comes with 200 and so leaves `Ok`, while `read()` still returns false.
    struct Case {
        const char* what;
        WebServerStandIn::Answer answer;
        HttpStatus status;
    } cases[] = {
        {"HTML", {"<html>Libre Hardware Monitor</html>", 200, 0, "", ""}, HttpStatus::Ok},
        {"a tree without one reading",
         {R"({"id":0,"Text":"Sensor","Min":"","Value":"","Max":"","ImageURL":"","Children":[]})", 200, 0, "", ""},
         HttpStatus::Ok},
        {"not found", {"", 404, 0, "", ""}, HttpStatus::OtherStatus},
        {"larger than a few MB", {std::string(maxWebServerBody + 1, ' '), 200, 0, "", ""}, HttpStatus::TooLarge},
    };
    for (const Case& c : cases) {
        http.answer(c.answer);
        Reader r(http.port());
        EXPECT_FALSE(r.read()) << c.what;
        EXPECT_EQ(r.server.lastStatus(), c.status) << c.what;
        EXPECT_TRUE(r.set.empty()) << c.what;
    }
}

TEST(WebServer, AServerThatHangsIsLeftAtTheDeadline) {
    WebServerStandIn http;
    ASSERT_TRUE(http.ok());
    http.answer({webtrees::tree(webtrees::amdDesktop()), 200, 5000, "", ""});
    Reader r(http.port());
    // The answer is held back for 5000 ms, so a reader that waited for it could not stay under the
    // 3000 ms allowed below.
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(r.read());
    ULONGLONG spent = GetTickCount64() - start;
    EXPECT_EQ(r.server.lastStatus(), HttpStatus::TimedOut);
    // Well before the answer would come.
    EXPECT_LT(spent, 3000u);
}
