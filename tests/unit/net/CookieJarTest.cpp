#include "net/CookieJar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace ta {
namespace {

struct CollectCase {
    const char* what;
    std::string headers;
    std::string expected;
};
// Names the case in test listings (the default prints raw bytes, addresses included).
void PrintTo(const CollectCase& c, std::ostream* os) {
    *os << c.what;
}

class CollectSetCookiesTest : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectSetCookiesTest, GivesTheEntriesOfTheResponse) {
    EXPECT_EQ(CollectSetCookies(GetParam().headers), GetParam().expected);
}

const std::string kFw = "\xE3\x80\x80"; // full-width blank

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectSetCookiesTest,
    ::testing::Values(
        CollectCase{"empty text", "", ""},
        CollectCase{"no cookies", "Content-Type: text/html\r\nServer: x\r\n", ""},
        CollectCase{"attributes dropped, order kept",
                    "Set-Cookie: x=1; Path=/\r\nDate: now\r\nSet-Cookie: tk=abc; Path=/otn\r\n",
                    "x=1; tk=abc"},
        CollectCase{"line without semicolon keeps the value trimmed",
                    "Set-Cookie:   route=6f50  \r\n", "route=6f50"},
        CollectCase{"full-width blanks trimmed", "Set-Cookie:" + kFw + "a=1" + kFw + "\r\n", "a=1"},
        CollectCase{"header name taken out regardless of case when no semicolon",
                    "set-cookie: q=1 Set-Cookie:\r\nSet-Cookie: r=2\r\n", "q=1; r=2"},
        CollectCase{"a header whose name only contains Set-Cookie sets nothing",
                    "X-Set-Cookie-Policy: strict; more\r\nSet-Cookie: a=1; Path=/\r\n", "a=1"},
        CollectCase{"header values that mention Set-Cookie set nothing",
                    "Vary: Origin, Set-Cookie\r\nAccess-Control-Expose-Headers: Set-Cookie\r\n"
                    "Cache-Control: no-cache=\"Set-Cookie\"; private\r\n"
                    "X-Note: Set-Cookie: z=9\r\nSet-Cookie: a=1; Path=/\r\n",
                    "a=1"},
        CollectCase{"the name in any letter case", "set-cookie: a=1; Path=/\r\nSET-COOKIE: b=2\r\n",
                    "a=1; b=2"},
        CollectCase{"same cookie twice is kept twice here",
                    "Set-Cookie: c=1; Path=/\r\nSet-Cookie: c=1; Path=/\r\n", "c=1; c=1"},
        CollectCase{"tabs are not blanks", "Set-Cookie:\ta=1; Path=/\r\n", "\ta=1"},
        CollectCase{"last line without CR LF", "Set-Cookie: a=1; HttpOnly", "a=1"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct MergeCase {
    std::string oldCookies;
    std::string newCookies;
    std::string expected;
};
// Names the case in test listings (the default prints raw bytes, addresses included).
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.oldCookies) << " + "
        << ::testing::PrintToString(c.newCookies);
}

class MergeCookiesTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, MergesNewBeforeOld) {
    EXPECT_EQ(MergeCookies(GetParam().oldCookies, GetParam().newCookies), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookiesTest,
    ::testing::Values(
        MergeCase{"", "", ""}, MergeCase{"", "x=1; tk=2", "x=1; tk=2"},
        MergeCase{"a=1; b=2", "b=3", "b=3; a=1"}, MergeCase{"a=1; b=2", "a=deleted", "b=2"},
        MergeCase{"a=1; a=2", "", "a=1"}, MergeCase{"", "c=1; c=1", "c=1"},
        MergeCase{"", "c=1; c=2", "c=1; c=2"}, MergeCase{"a=1; b=2", "", "a=1; b=2"},
        MergeCase{"a=1;  b=2", "", "a=1; b=2"}, MergeCase{"a=1; b=2", "a=deleted; b=deleted", ""},
        // blanks anywhere go, the full-width one too
        MergeCase{"a = x y" + kFw + "z", "", "a=xyz"},
        // a name without "=" is the whole entry; names are case-sensitive
        MergeCase{"flag; A=1", "a=2; flag", "a=2; flag; A=1"},
        // an old deleted entry is dropped as well
        MergeCase{"a=deleted; b=1", "", "b=1"},
        // trailing and leading separators
        MergeCase{"a=1;", ";b=2", "; b=2; a=1"}, MergeCase{"a=1; b=2; ", "", "a=1; b=2"},
        // the new response's order comes first, then the old cookies it did not set
        MergeCase{"JSESSIONID=old; tk=t0; route=r", "tk=t1; uamtk=u",
                  "tk=t1; uamtk=u; JSESSIONID=old; route=r"},
        // a cookie that cannot go out on one header line is dropped alone; an
        // older one of its name stays
        MergeCase{"tk=t0; J=s", std::string("bad=x\ry; tk=a\nb; n=\0; r=1", 25), "r=1; tk=t0; J=s"},
        MergeCase{"a=1; old=x\ry", "", "a=1"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(CookieJarTest, MergesResponseHeadersIntoTheSharedString) {
    CookieJar jar;
    jar.Set("a=1;  b=2");
    jar.MergeFromHeaders("Set-Cookie: b=3; Path=/\r\nSet-Cookie: a=deleted; Path=/\r\n");
    EXPECT_EQ(jar.Snapshot(), "b=3");
    jar.MergeFromHeaders("");
    EXPECT_EQ(jar.Snapshot(), "b=3");
}

TEST(CookieJarTest, ConcurrentMergesLoseNoCookie) {
    CookieJar jar;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&jar, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                    jar.MergeFromHeaders("Set-Cookie: " + name + "=v; Path=/\r\n");
                    (void)jar.Snapshot();
                }
            });
        }
    }
    const std::string cookies = jar.Snapshot();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const std::string entry = "t" + std::to_string(t) + "_" + std::to_string(i) + "=v";
            EXPECT_NE(cookies.find(entry), std::string::npos) << entry;
        }
    }
}

// Today's site: each cookie goes only where its Domain and Path reach (RFC 6265 §5.4); the
// passport's to /passport, the session's of /otn to /otn. The 2018 road sends the one string.
TEST(CookieJarScopes, CookiesGoWhereTheirDomainAndPathAllow) {
    CookieJar jar;
    const std::string origin = "https://kyfw.example.cn";
    jar.MergeFromHeaders("Set-Cookie: JSESSIONID=j1; Path=/otn\r\n"
                         "Set-Cookie: route=r1\r\n",
                         origin + "/otn/resources/login.html");
    jar.MergeFromHeaders("Set-Cookie: _passport_session=p1; Path=/passport\r\n"
                         "Set-Cookie: BIGipServerpassport=b1; Path=/\r\n"
                         "Set-Cookie: wide=w1; Domain=.example.cn; Path=/\r\n"
                         "Set-Cookie: foreign=f1; Domain=other.cn; Path=/\r\n",
                         origin + "/passport/web/auth/uamtk-static");
    // Unscoped, as on the 2018 road: every cookie the site kept, everywhere.
    EXPECT_EQ(jar.SnapshotFor(origin + "/passport/web/login"), jar.Snapshot());

    jar.KeepScopes(true);
    struct Case {
        const char* url;
        std::vector<std::string> cookies;
    };
    const Case cases[] = {
        // route had no Path: its default is the directory of login.html, /otn/resources.
        {"https://kyfw.example.cn/otn/resources/x.js",
         {"BIGipServerpassport=b1", "JSESSIONID=j1", "route=r1", "wide=w1"}},
        {"https://kyfw.example.cn/otn/login/conf",
         {"BIGipServerpassport=b1", "JSESSIONID=j1", "wide=w1"}},
        {"https://kyfw.example.cn/otn", {"BIGipServerpassport=b1", "JSESSIONID=j1", "wide=w1"}},
        {"https://kyfw.example.cn/otnx/a", {"BIGipServerpassport=b1", "wide=w1"}},
        {"https://kyfw.example.cn/passport/web/login?x=1",
         {"BIGipServerpassport=b1", "_passport_session=p1", "wide=w1"}},
        // Host-only cookies stay with their host; a port does not part them.
        {"https://www.example.cn/otn/login/conf", {"wide=w1"}},
        {"https://kyfw.example.cn:8443/passport",
         {"BIGipServerpassport=b1", "_passport_session=p1", "wide=w1"}},
        // A cookie for a domain the answer's host is not in goes nowhere.
        {"https://other.cn/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string got = jar.SnapshotFor(c.url);
        std::vector<std::string> parts;
        for (std::size_t at = 0; at < got.size();) {
            const std::size_t end = got.find("; ", at);
            parts.push_back(got.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? got.size() : end + 2;
        }
        std::sort(parts.begin(), parts.end());
        EXPECT_EQ(parts, c.cookies) << got;
    }
}

} // namespace
} // namespace ta
