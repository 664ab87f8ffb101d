#include "config/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace ta {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariables[] = {"TA_BOOKING_ORIGIN",
                                      "TA_CA_FILE",
                                      "TA_SMS_ORIGIN",
                                      "TA_SMS_ACCOUNT",
                                      "TA_SMS_PASSWORD",
                                      "XDG_CONFIG_HOME",
                                      "TA_REQUEST_TIMEOUT",
                                      "TA_KEEPALIVE_SECONDS",
                                      "TA_PROXY",
                                      "TA_PROTOCOL",
                                      "TA_CANCEL_WAITLIST_ON_WIN",
                                      "TA_MAX_QUERIES_PER_SECOND",
                                      "TA_NOTIFY_BARK_KEY",
                                      "TA_NOTIFY_TELEGRAM_TOKEN",
                                      "TA_NOTIFY_OPEN_PAY_PAGE",
                                      "TA_NOTIFY_SEND_TIMEOUT",
                                      "TA_NOTIFY_SMTP_TLS"};

// Gives each test an empty folder and an environment without any of kVariables, apart from
// XDG_CONFIG_HOME, which points into that folder.
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() {
        // The process id keeps parallel runs apart, and the test name does the same for tests
        // within one process.
        m_dir = fs::temp_directory_path() /
                ("ta-settings-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        for (const char* name : kVariables) {
            ::unsetenv(name);
        }
        // keep the tests away from the real user's file
        ::setenv("XDG_CONFIG_HOME", (m_dir / "xdg").c_str(), 1);
    }
    ~SettingsTest() override {
        // Also clears what a failed ASSERT left set, since such a test returns before its own
        // unsetenv.
        for (const char* name : kVariables) {
            ::unsetenv(name);
        }
        fs::remove_all(m_dir);
    }

    // The name may contain folders, as in xdg/ticket-assistant/settings.ini, so the parents are
    // created first. Writing the same name again replaces the old text, which the loops over bad
    // values rely on.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = m_dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }

    fs::path m_dir;
};

TEST_F(SettingsTest, ReadsTheIniFile) {
    // The file has to exist, because a ca_file that cannot be read is an error.
    const std::string ca = Write("ca.pem", "pem");
    // The origin line carries blanks, a closing slash and a carriage return, and all of them must
    // be gone from the value. The section [SMS] and the key Account show that case does not matter
    // in either.
    const std::string path = Write("s.ini", "# comment\n"
                                            "[booking]\n"
                                            "  origin =  http://127.0.0.1:8080/  \r\n"
                                            "ca_file = " +
                                                ca +
                                                "\n"
                                                "\n"
                                                "; another comment\n"
                                                "[SMS]\n"
                                                "origin = http://127.0.0.1:9090\n"
                                                "Account = shop\n"
                                                "password = p=a;s#s w\n");
    const SettingsResult result = LoadSettings(path);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.settings.bookingOrigin, "http://127.0.0.1:8080");
    EXPECT_EQ(result.settings.caFile, ca);
    EXPECT_EQ(result.settings.smsOrigin, "http://127.0.0.1:9090");
    EXPECT_EQ(result.settings.smsAccount, "shop");
    // Only the first "=" splits the line, and ";" or "#" starts a comment only at the start of a
    // line, so a password may hold all three as well as a blank.
    EXPECT_EQ(result.settings.smsPassword, "p=a;s#s w");
    EXPECT_TRUE(result.settings.HasSmsGateway());
}

TEST_F(SettingsTest, DefaultsApplyWithoutAFileAtTheDefaultPath) {
    EXPECT_EQ(DefaultSettingsPath(), (m_dir / "xdg/ticket-assistant/settings.ini").string());
    // Nothing was written at the default path, and that is no error. A path given explicitly must
    // exist, as a later test shows.
    const SettingsResult result = LoadSettings(std::nullopt);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.settings.bookingOrigin, "https://kyfw.12306.cn");
    EXPECT_EQ(result.settings.caFile, "");
    EXPECT_FALSE(result.settings.HasSmsGateway());
}

TEST_F(SettingsTest, EnvironmentOverridesTheFile) {
    // This is where DefaultSettingsPath() points under the fixture, so LoadSettings finds it
    // without being given a path.
    Write("xdg/ticket-assistant/settings.ini", "[booking]\norigin = https://file.example\n"
                                               "[sms]\norigin = http://sms.example\n"
                                               "account = fileaccount\npassword = filepass\n");
    ::setenv("TA_BOOKING_ORIGIN", "http://127.0.0.1:1234", 1);
    ::setenv("TA_SMS_ACCOUNT", "envaccount", 1);
    ::setenv("TA_SMS_PASSWORD", "envpass", 1);
    ::setenv("TA_SMS_ORIGIN", "", 1); // empty counts as unset
    const SettingsResult result = LoadSettings(std::nullopt);
    ASSERT_EQ(result.error, "");
    // Each value is overridden on its own: three come from the environment, while the origin of
    // the gateway stays the file's because its variable is empty.
    EXPECT_EQ(result.settings.bookingOrigin, "http://127.0.0.1:1234");
    EXPECT_EQ(result.settings.smsOrigin, "http://sms.example");
    EXPECT_EQ(result.settings.smsAccount, "envaccount");
    EXPECT_EQ(result.settings.smsPassword, "envpass");
}

TEST_F(SettingsTest, RequestTimeLimitFromFileOrEnvironmentInWholeSeconds) {
    EXPECT_EQ(LoadSettings(std::nullopt).settings.requestTimeoutSeconds, 90);
    const std::string path = Write("t.ini", "[booking]\nrequest_timeout = 120\n");
    EXPECT_EQ(LoadSettings(path).settings.requestTimeoutSeconds, 120);
    ::setenv("TA_REQUEST_TIMEOUT", " 45 ", 1);
    // The file still says 120, so 45 shows both that the variable wins and that the blanks around
    // it are ignored.
    EXPECT_EQ(LoadSettings(path).settings.requestTimeoutSeconds, 45);
    ::unsetenv("TA_REQUEST_TIMEOUT");

    // Zero is refused here, unlike in the two settings below. 86401 is one second more than a day,
    // and the last value does not fit a 32-bit int, so it must be refused and not wrapped.
    for (const char* bad : {"0", "-5", "1.5", "ninety", "86401", "99999999999"}) {
        SCOPED_TRACE(bad);
        const SettingsResult fromFile =
            LoadSettings(Write("bad.ini", std::string("[booking]\nrequest_timeout=") + bad + "\n"));
        EXPECT_NE(fromFile.error.find("line 2"), std::string::npos) << fromFile.error;
        EXPECT_NE(fromFile.error.find("request_timeout"), std::string::npos) << fromFile.error;
        ::setenv("TA_REQUEST_TIMEOUT", bad, 1);
        // Without a path, bad.ini is not read, so this error can come only from the variable,
        // which it must name.
        const SettingsResult fromEnv = LoadSettings(std::nullopt);
        EXPECT_NE(fromEnv.error.find("TA_REQUEST_TIMEOUT"), std::string::npos) << fromEnv.error;
        ::unsetenv("TA_REQUEST_TIMEOUT");
    }
}

TEST_F(SettingsTest, KeepAliveIntervalFromFileOrEnvironmentZeroTurnsItOff) {
    EXPECT_EQ(LoadSettings(std::nullopt).settings.keepAliveSeconds, 300);
    const std::string path = Write("k.ini", "[booking]\nkeepalive_seconds = 0\n");
    // Zero is a valid value that turns the keep-alive off, and it must not be replaced by the
    // default of 300.
    EXPECT_EQ(LoadSettings(path).settings.keepAliveSeconds, 0);
    ::setenv("TA_KEEPALIVE_SECONDS", " 120 ", 1);
    EXPECT_EQ(LoadSettings(path).settings.keepAliveSeconds, 120);
    ::unsetenv("TA_KEEPALIVE_SECONDS");

    // The empty text is bad only in the file, where a key without a value is an error; the loop
    // skips it for the environment.
    for (const char* bad : {"-5", "1.5", "five", "86401", ""}) {
        SCOPED_TRACE(bad);
        const SettingsResult fromFile = LoadSettings(
            Write("bad.ini", std::string("[booking]\nkeepalive_seconds=") + bad + "\n"));
        EXPECT_NE(fromFile.error.find("line 2"), std::string::npos) << fromFile.error;
        EXPECT_NE(fromFile.error.find("keepalive_seconds"), std::string::npos) << fromFile.error;
        if (*bad == '\0') {
            continue; // an empty variable counts as unset
        }
        ::setenv("TA_KEEPALIVE_SECONDS", bad, 1);
        const SettingsResult fromEnv = LoadSettings(std::nullopt);
        EXPECT_NE(fromEnv.error.find("TA_KEEPALIVE_SECONDS"), std::string::npos) << fromEnv.error;
        ::unsetenv("TA_KEEPALIVE_SECONDS");
    }
}

TEST_F(SettingsTest, QueryBudgetFromFileOrEnvironmentZeroSetsNoLimit) {
    EXPECT_EQ(LoadSettings(std::nullopt).settings.maxQueriesPerSecond, 5);
    const std::string path = Write("q.ini", "[booking]\nmax_queries_per_second = 0\n");
    // Zero means no limit here, so code using the value must treat it as a case of its own before
    // dividing by it or comparing with it.
    EXPECT_EQ(LoadSettings(path).settings.maxQueriesPerSecond, 0);
    ::setenv("TA_MAX_QUERIES_PER_SECOND", "12", 1);
    EXPECT_EQ(LoadSettings(path).settings.maxQueriesPerSecond, 12);
    ::unsetenv("TA_MAX_QUERIES_PER_SECOND");

    // 101 is refused while 12 is accepted above, so the value is bounded at the top as well as at
    // zero.
    for (const char* bad : {"-1", "2.5", "lots", "101", ""}) {
        SCOPED_TRACE(bad);
        const SettingsResult fromFile = LoadSettings(
            Write("bad.ini", std::string("[booking]\nmax_queries_per_second=") + bad + "\n"));
        EXPECT_NE(fromFile.error.find("max_queries_per_second"), std::string::npos)
            << fromFile.error;
        if (*bad == '\0') {
            continue; // an empty variable counts as unset
        }
        ::setenv("TA_MAX_QUERIES_PER_SECOND", bad, 1);
        const SettingsResult fromEnv = LoadSettings(std::nullopt);
        EXPECT_NE(fromEnv.error.find("TA_MAX_QUERIES_PER_SECOND"), std::string::npos)
            << fromEnv.error;
        ::unsetenv("TA_MAX_QUERIES_PER_SECOND");
    }
}

TEST_F(SettingsTest, AWinningGrabCancelsItsWaitlistOnlyWhenSetTo) {
    EXPECT_FALSE(LoadSettings(std::nullopt).settings.cancelWaitlistOnWin);
    const std::string path = Write("w.ini", "[booking]\ncancel_waitlist_on_win = Yes\n");
    EXPECT_TRUE(LoadSettings(path).settings.cancelWaitlistOnWin);
    ::setenv("TA_CANCEL_WAITLIST_ON_WIN", "off", 1);
    EXPECT_FALSE(LoadSettings(path).settings.cancelWaitlistOnWin);
    ::setenv("TA_CANCEL_WAITLIST_ON_WIN", "maybe", 1);
    EXPECT_NE(LoadSettings(path).error.find("TA_CANCEL_WAITLIST_ON_WIN"), std::string::npos);
    ::unsetenv("TA_CANCEL_WAITLIST_ON_WIN");
    const SettingsResult bad =
        LoadSettings(Write("wb.ini", "[booking]\ncancel_waitlist_on_win = 2\n"));
    EXPECT_NE(bad.error.find("cancel_waitlist_on_win"), std::string::npos) << bad.error;
}

TEST_F(SettingsTest, ProtocolIsAskedOfTheSiteUnlessForcedByFileOrEnvironment) {
    EXPECT_EQ(LoadSettings(std::nullopt).settings.protocol, ProtocolSetting::Auto);
    const std::string path = Write("p.ini", "[booking]\nprotocol = Today\n");
    // The file spells it with a capital, so the value is matched without regard to case.
    EXPECT_EQ(LoadSettings(path).settings.protocol, ProtocolSetting::Today);
    ::setenv("TA_PROTOCOL", " 2018 ", 1);
    EXPECT_EQ(LoadSettings(path).settings.protocol, ProtocolSetting::Y2018);
    ::setenv("TA_PROTOCOL", "auto", 1);
    // The file still forces Today, and auto in the environment takes that back, so auto counts as
    // a value and not as unset.
    EXPECT_EQ(LoadSettings(path).settings.protocol, ProtocolSetting::Auto);
    ::unsetenv("TA_PROTOCOL");

    // The whole value must match: today2018 joins two valid words and is still refused.
    for (const char* bad : {"2020", "new", "today2018", ""}) {
        SCOPED_TRACE(bad);
        const SettingsResult fromFile =
            LoadSettings(Write("bad.ini", std::string("[booking]\nprotocol=") + bad + "\n"));
        EXPECT_NE(fromFile.error.find("line 2"), std::string::npos) << fromFile.error;
        EXPECT_NE(fromFile.error.find("protocol"), std::string::npos) << fromFile.error;
        if (*bad == '\0') {
            continue; // an empty variable counts as unset
        }
        ::setenv("TA_PROTOCOL", bad, 1);
        const SettingsResult fromEnv = LoadSettings(std::nullopt);
        EXPECT_NE(fromEnv.error.find("TA_PROTOCOL"), std::string::npos) << fromEnv.error;
        ::unsetenv("TA_PROTOCOL");
    }
}

TEST_F(SettingsTest, MissingExplicitFileIsAnErrorNamingIt) {
    const std::string path = (m_dir / "absent.ini").string();
    ::setenv("TA_SMS_PASSWORD", "hunter2-secret", 1);
    // The password is in the environment at this point, and the error about the file must not
    // mention it.
    const SettingsResult result = LoadSettings(path);
    EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find("hunter2-secret"), std::string::npos);
}

TEST_F(SettingsTest, ErrorsNeverShowTheLineThatHoldsThePassword) {
    // The first three texts fail on the line holding the password, where quoting the line would
    // reveal it. In the fourth that line is valid and a later one fails, so values already read
    // must stay out of the error too.
    const char* broken[] = {
        "[sms]\npassword hunter2-secret\n",             // no "="
        "[sms]\npasword = hunter2-secret\n",            // unknown key
        "password = hunter2-secret\n",                  // outside any section
        "[sms]\npassword = hunter2-secret\n[unknown]\n" // unknown section
    };
    for (const char* text : broken) {
        const std::string path = Write("broken.ini", text);
        const SettingsResult result = LoadSettings(path);
        EXPECT_NE(result.error, "") << text;
        // As the line itself may not be shown, the path is what leads the user to the broken file.
        EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find("hunter2-secret"), std::string::npos) << result.error;
    }
}

// A CA file another user owns or may write could make any site pass for the booking site: it is
// named in a warning and not trusted. One of this user's (or root's), for them alone, is.
TEST_F(SettingsTest, CaFileOthersCouldChangeIsNotTrusted) {
    const std::string pem = Write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    ::setenv("TA_CA_FILE", pem.c_str(), 1);
    fs::permissions(pem, fs::perms::owner_read | fs::perms::owner_write);
    SettingsResult result = LoadSettings(std::nullopt);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.settings.caFile, pem);
    EXPECT_TRUE(result.warnings.empty());

    for (const fs::perms writable : {fs::perms::group_write, fs::perms::others_write}) {
        fs::permissions(pem, fs::perms::owner_read | fs::perms::owner_write | writable);
        result = LoadSettings(std::nullopt);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.settings.caFile, "");
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_NE(result.warnings[0].find(pem), std::string::npos);
        EXPECT_NE(result.warnings[0].find("other users"), std::string::npos);
    }
    fs::permissions(pem, fs::perms::owner_read | fs::perms::owner_write);
    // Another user's file (the tests run as root or as a user who cannot give files away).
    if (::chown(pem.c_str(), 65534, 65534) == 0) {
        result = LoadSettings(std::nullopt);
        EXPECT_EQ(result.settings.caFile, "");
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_NE(result.warnings[0].find("another user"), std::string::npos);
    }
}

TEST_F(SettingsTest, RejectsOriginsThatAreNotHttpAndAnUnreadableCaFile) {
    ::setenv("TA_BOOKING_ORIGIN", "file:///etc", 1);
    // Origins must be http or https, so a file address is refused.
    EXPECT_NE(LoadSettings(std::nullopt).error, "");
    ::unsetenv("TA_BOOKING_ORIGIN");
    ::setenv("TA_CA_FILE", (m_dir / "no-such.pem").c_str(), 1);
    const SettingsResult result = LoadSettings(std::nullopt);
    // The error names the certificate file, so the user can see which path was wrong.
    EXPECT_NE(result.error.find("no-such.pem"), std::string::npos) << result.error;
}

} // namespace
} // namespace ta

namespace ta {
namespace {

// The unnamed namespace opened again above is the same one within this source, so the fixture is
// still in reach.
TEST_F(SettingsTest, WarnsWhenOthersCanReadAFileHoldingTheGatewayPassword) {
    const std::string withPassword = Write("p.ini", "[sms]\npassword = secret\n");
    const std::string without = Write("n.ini", "[booking]\norigin = http://127.0.0.1:1\n");
    // Read permission for the group or for others is enough to warn, but only when the file holds
    // a password: the last row is readable by others and stays quiet.
    const struct {
        std::string path;
        fs::perms perms;
        bool warned;
    } cases[] = {
        {withPassword, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
         true},
        {withPassword, fs::perms::owner_read | fs::perms::group_read, true},
        {withPassword, fs::perms::owner_read | fs::perms::owner_write, false},
        {without, fs::perms::owner_read | fs::perms::others_read, false},
    };
    for (const auto& c : cases) {
        // This replaces the permissions and does not add to them, so one file can serve several
        // rows. Each row keeps owner_read, as LoadSettings still has to open the file.
        fs::permissions(c.path, c.perms);
        const SettingsResult result = LoadSettings(c.path);
        ASSERT_EQ(result.error, "");
        SCOPED_TRACE(c.path + " " + std::to_string(static_cast<int>(c.perms)));
        // Asserting the count also guards warnings[0] below.
        ASSERT_EQ(result.warnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(result.warnings[0].find(c.path), std::string::npos);
            EXPECT_NE(result.warnings[0].find("chmod 600"), std::string::npos);
            // The warning includes the path, and the folder is named after the test, so neither
            // name may contain the word searched for here.
            EXPECT_EQ(result.warnings[0].find("secret"), std::string::npos);
        }
    }
}

TEST_F(SettingsTest, WarnsOnceForAPlainHttpGatewayOnAnotherComputer) {
    const struct {
        const char* origin;
        bool warned;
    } cases[] = {
        {"http://sms.example", true},     {"http://127.0.0.1.example:80", true},
        {"http://10.0.0.1:8080", true},   {"https://sms.example", false},
        {"http://127.0.0.1:9090", false}, {"http://LOCALHOST", false},
        {"http://[::1]:9090/", false},    {"http://user@127.0.0.2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        ::setenv("TA_SMS_ORIGIN", c.origin, 1);
        // Only the gateway's origin is set, so a single warning must be about it.
        const SettingsResult result = LoadSettings(std::nullopt);
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(result.warnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(result.warnings[0].find(c.origin), std::string::npos);
        }
    }
}

TEST_F(SettingsTest, ProxyOnlyWhenSet) {
    const std::string path = Write("x.ini", "[booking]\nproxy = 127.0.0.1:3128\n");
    // The proxy is a host and port without a scheme and is kept as written.
    EXPECT_EQ(LoadSettings(path).settings.proxy, "127.0.0.1:3128");
    ::setenv("TA_PROXY", "127.0.0.1:8888", 1);
    // The file still names port 3128, so 8888 shows that the variable wins. It stays set until the
    // fixture's destructor clears it.
    EXPECT_EQ(LoadSettings(path).settings.proxy, "127.0.0.1:8888");
}

} // namespace
} // namespace ta

namespace ta {
namespace {

TEST_F(SettingsTest, ReadsTheNoticeChannelsWithTheEnvironmentOverridingThem) {
    const std::string path = Write("n.ini", "[notify]\n"
                                            "webhook = https://hooks.example.org/x?k=1\n"
                                            "bark_server = https://bark.example.org/\n"
                                            "bark_key = fileKey\n"
                                            "telegram_token = 1:AA\n"
                                            "telegram_chat_id = -100\n"
                                            "smtp_server = smtp.example.org\n"
                                            "smtp_port = 2525\n"
                                            "smtp_tls = STARTTLS\n"
                                            "desktop = no\n"
                                            "before_opening = yes\n");
    ::setenv("TA_NOTIFY_BARK_KEY", "envKey", 1);
    ::setenv("TA_NOTIFY_OPEN_PAY_PAGE", "on", 1);
    ::setenv("TA_NOTIFY_SEND_TIMEOUT", "5", 1);
    const SettingsResult result = LoadSettings(path);
    ASSERT_EQ(result.error, "");
    const NotifySettings& n = result.settings.notify;
    EXPECT_EQ(n.webhook, "https://hooks.example.org/x?k=1");
    EXPECT_EQ(n.barkServer, "https://bark.example.org");
    EXPECT_EQ(n.barkKey, "envKey");
    EXPECT_EQ(n.telegramToken, "1:AA");
    EXPECT_EQ(n.telegramChatId, "-100");
    EXPECT_EQ(n.smtpPort, 2525);
    EXPECT_EQ(n.smtpTls, "starttls");
    EXPECT_FALSE(n.desktop);
    EXPECT_TRUE(n.beforeOpening);
    EXPECT_TRUE(n.openPayPage);
    EXPECT_EQ(n.sendTimeoutSeconds, 5);
    // The public services are the defaults.
    EXPECT_EQ(n.pushPlusServer, "https://www.pushplus.plus");
    EXPECT_EQ(n.telegramServer, "https://api.telegram.org");
    EXPECT_EQ(n.serverChanServer, "https://sctapi.ftqq.com");
}

TEST_F(SettingsTest, RefusesBadNoticeSettingsWithoutShowingTheirValues) {
    const struct {
        const char* line;
        const char* named;
    } cases[] = {
        {"desktop = maybe", "desktop"},
        {"send_timeout = 0", "send_timeout"},
        {"smtp_port = 70000", "smtp_port"},
        {"smtp_tls = sometimes", "smtp_tls"},
        {"smtp_server = evil.example.org/x", "smtp_server"},
        {"telegram_server = file:///etc/passwd", "telegram_server"},
        {"webhook = ftp://secretHook", "webhook"},
        {"telgram_token = secretHook", "telgram_token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const SettingsResult result =
            LoadSettings(Write("bad.ini", std::string("[notify]\n") + c.line + "\n"));
        EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find("secretHook"), std::string::npos) << result.error;
    }
    ::setenv("TA_NOTIFY_SMTP_TLS", "bogus", 1);
    EXPECT_NE(LoadSettings(std::nullopt).error.find("smtp_tls"), std::string::npos);
}

TEST_F(SettingsTest, WarnsWhenOthersCanReadAFileHoldingAChannelsKey) {
    const std::string path = Write("k.ini", "[notify]\ntelegram_token = 1:secretToken\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    SettingsResult result = LoadSettings(path);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("chmod 600"), std::string::npos);
    EXPECT_EQ(result.warnings[0].find("secretToken"), std::string::npos);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(LoadSettings(path).warnings.empty());

    // A key sent without TLS to another computer is worth a word; to this one it is not.
    for (const auto& [server, warned] :
         {std::pair{"http://bark.example.org", true}, std::pair{"http://127.0.0.1:8080", false},
          std::pair{"https://bark.example.org", false}}) {
        const std::string bark =
            Write("b.ini", std::string("[notify]\nbark_key = k\nbark_server = ") + server + "\n");
        fs::permissions(bark, fs::perms::owner_read | fs::perms::owner_write);
        result = LoadSettings(bark);
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(result.warnings.size(), warned ? 1u : 0u) << server;
        if (warned) {
            EXPECT_NE(result.warnings[0].find("Bark"), std::string::npos);
        }
    }
    for (const auto& [server, warned] :
         {std::pair{"smtp.example.org", true}, std::pair{"127.0.0.1", false}}) {
        const std::string mail =
            Write("m.ini", std::string("[notify]\nsmtp_tls = none\nsmtp_password = pw\n"
                                       "smtp_server = ") +
                               server + "\n");
        fs::permissions(mail, fs::perms::owner_read | fs::perms::owner_write);
        result = LoadSettings(mail);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.warnings.size(), warned ? 1u : 0u) << server;
    }
}

} // namespace
} // namespace ta
