// Secrets never leave: a login through the real panel, a grab that sends its success text message
// and settings files that fail to load, all with distinctive secrets; none of them may show up on
// standard output or standard error, in the log, in a message box or on the command line.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <set>
#include <unistd.h>

#include "SiteWindowKit.h"
#include "TaskRowKit.h"
#include "app/grab/GrabController.h"
#include "app/grab/SuccessNotice.h"
#include "app/login/LoginController.h"
#include "app/orders/OrderPagesController.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "grab/GrabTexts.h"
#include "notify/SmsGateway.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

constexpr const char* kAccountPassword = "Pw7kQz4XvAccountSecret";
constexpr const char* kGatewayPassword = "Gw9mTz2RsGatewaySecret";
constexpr const char* kSuggest = "/otn/login/loginAysnSuggest";

nlohmann::json Scenario() {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["accounts"][0]["password"] = kAccountPassword;
    scenario["sms"] = {{"account", "smsdemo"}, {"password", kGatewayPassword}};
    scenario["trains"][0]["seats"] = {{"O", 5}};
    return scenario;
}

// Standard output and standard error (the descriptors, so everything written by any library
// counts) go to a file from construction to Stop(). Should a check fail on the way, the
// destructor puts back the descriptors and replays what was caught, the failure included.
class OutputCapture {
public:
    OutputCapture() {
        std::fflush(nullptr);
        std::cout.flush();
        std::cerr.flush();
        m_file = std::make_unique<QTemporaryFile>();
        if (!m_file->open())
            return;
        m_savedOut = dup(STDOUT_FILENO);
        m_savedErr = dup(STDERR_FILENO);
        dup2(m_file->handle(), STDOUT_FILENO);
        dup2(m_file->handle(), STDERR_FILENO);
        m_active = true;
    }
    ~OutputCapture() {
        if (m_active) {
            const QByteArray caught = Stop();
            std::fwrite(caught.constData(), 1, static_cast<std::size_t>(caught.size()), stderr);
        }
    }
    bool Active() const { return m_active; }

    QByteArray Stop() {
        if (!m_active)
            return {};
        std::fflush(nullptr);
        std::cout.flush();
        std::cerr.flush();
        dup2(m_savedOut, STDOUT_FILENO);
        dup2(m_savedErr, STDERR_FILENO);
        close(m_savedOut);
        close(m_savedErr);
        m_active = false;
        QFile read(m_file->fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

private:
    std::unique_ptr<QTemporaryFile> m_file;
    int m_savedOut = -1;
    int m_savedErr = -1;
    bool m_active = false;
};

QByteArray CommandLine() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of cookie `name` in a "a=1; b=2" string.
std::string CookieValue(const std::string& cookies, const std::string& name) {
    const std::string key = name + "=";
    std::size_t at = 0;
    while ((at = cookies.find(key, at)) != std::string::npos) {
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            const std::size_t start = at + key.size();
            return cookies.substr(start, cookies.find(';', start) - start);
        }
        at += key.size();
    }
    return {};
}

} // namespace

class SecretsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_kit.sim.Ok());
        QVERIFY(m_kit.Open(Scenario(), false));
        m_kit.settings.smsPassword = kGatewayPassword;
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
    }

    void cleanupTestCase() { m_kit.Close(); }

    void secretsStayInside() {
        // The controllers of the program, wired as at start.
        Ui::MainWindowForm* ui = m_kit.window->ui();
        auto orders = std::make_unique<OrderPagesController>(*m_kit.window, *m_kit.client);
        SuccessNotice notice(*m_kit.window);
        auto grab = std::make_unique<GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)});
        auto login = std::make_unique<LoginController>(
            *m_kit.window, *m_kit.client,
            LoginPauses{std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
        grab->SetOrderPlacedHandler([&orders, &notice](const GrabRequest& request) {
            orders->onOrderPlaced();
            notice.Show(request);
        });
        QSignalSpy passengersLoaded(login.get(), &LoginController::passengersLoaded);

        OutputCapture capture;
        QVERIFY(capture.Active());
        // The capture sees every way out: C stdio, C++ streams and Qt's messages.
        std::printf("capture-check-stdout\n");
        std::cerr << "capture-check-cerr" << std::endl;
        qWarning("capture-check-qwarning");

        // Login through the panel with the site's captcha answer.
        QVERIFY(
            m_kit.LogInThroughPanel(QStringLiteral("demo"), QString::fromLatin1(kAccountPassword)));
        QTRY_VERIFY_WITH_TIMEOUT(login->LoggedIn(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(passengersLoaded.count(), 1, 20000);
        // The login body carries the password, as it must: the secret was really in play.
        bool passwordSent = false;
        for (const auto& request : m_kit.sim.RequestLog(kSuggest))
            passwordSent = passwordSent || request["body"].get<std::string>().find(
                                               kAccountPassword) != std::string::npos;
        QVERIFY(passwordSent);

        // The site's own session cookies, as the jar holds them after the login.
        const std::string cookies = m_kit.jar.Snapshot();
        const std::string session = CookieValue(cookies, "JSESSIONID");
        const std::string token = CookieValue(cookies, "tk");
        QVERIFY2(session.size() >= 16 && token.size() >= 16, cookies.c_str());

        // A grab whose success is sent by text message through the gateway.
        guitest::AddTaskRow(ui->超级列表框2, "G1");
        ui->编辑框6->setText(QStringLiteral("13900000009"));
        ui->选择框2->setChecked(true);
        ui->超级按钮5->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui->编辑框5->toPlainText().contains(QStringLiteral("购票成功!")),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.sim.SmsInbox().size(), std::size_t{1}, 20000);
        const auto gatewayRequests = m_kit.sim.RequestLog("/sms");
        QCOMPARE(gatewayRequests.size(), std::size_t{1});
        QVERIFY(gatewayRequests[0]["query"].get<std::string>().find(
                    "p=" + Md5Hex(kGatewayPassword)) != std::string::npos);
        ui->超级按钮6->click();
        QTRY_VERIFY(ui->超级按钮5->isEnabled());
        orders->WaitForWorkers();

        // Settings files a person gets wrong, each holding the gateway password, and the password
        // coming from the environment next to a bad setting: each is refused as the program does
        // at start (standard error, and a box where there is a screen).
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString secret = QString::fromLatin1(kGatewayPassword);
        const QStringList badFiles = {
            QStringLiteral("[sms]\naccount = smsdemo\npassword: %1\n"),
            QStringLiteral("[sms]\npasword = %1\n"),
            QStringLiteral("[booking]\npassword = %1\n"),
            QStringLiteral("password = %1\n"),
            QStringLiteral("[sms]\npassword = %1\n[booking\norigin = http://127.0.0.1:1\n"),
            QStringLiteral("[booking]\nrequest_timeout = %1\n"),
            QStringLiteral("[sms]\norigin = ftp://%1@gateway\npassword = %1\n"),
        };
        int refused = 0;
        for (int i = 0; i < badFiles.size(); ++i) {
            const QString path = folder.filePath(QStringLiteral("bad%1.ini").arg(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(badFiles[i].arg(secret).toUtf8());
            file.close();
            refused += ShowSettingsError(LoadSettings(QFile::encodeName(path).toStdString()));
        }
        qputenv("TA_SMS_PASSWORD", kGatewayPassword);
        qputenv("TA_BOOKING_ORIGIN", "ftp://127.0.0.1");
        refused += ShowSettingsError(LoadSettings(std::nullopt));
        qunsetenv("TA_SMS_PASSWORD");
        qunsetenv("TA_BOOKING_ORIGIN");
        QCOMPARE(refused, badFiles.size() + 1);

        login.reset();
        grab.reset();
        orders.reset();
        QCoreApplication::processEvents();
        const QByteArray output = capture.Stop();
        QVERIFY(output.contains("capture-check-stdout"));
        QVERIFY(output.contains("capture-check-cerr"));
        QVERIFY(output.contains("capture-check-qwarning"));

        const std::vector<std::pair<const char*, QString>> places = {
            {"standard output or standard error", QString::fromUtf8(output)},
            {"the log", ui->编辑框5->toPlainText()},
            {"a message box", m_kit.boxes.join(QLatin1Char('\n'))},
            {"the password box", ui->编辑框2->text()},
            {"the command line", QString::fromUtf8(CommandLine())},
        };
        QVERIFY(!places[1].second.isEmpty());
        QVERIFY(m_kit.boxes.size() >= refused);
        const std::vector<std::pair<const char*, std::string>> secrets = {
            {"the account password", kAccountPassword},
            {"the gateway password", kGatewayPassword},
            {"the gateway password's digest", Md5Hex(kGatewayPassword)},
            {"the session cookie JSESSIONID", session},
            {"the login cookie tk", token},
        };
        for (const auto& [place, text] : places)
            for (const auto& [name, value] : secrets) {
                const QByteArray message = QByteArray(name) + " shows in " + place;
                QVERIFY2(!text.contains(QString::fromStdString(value), Qt::CaseInsensitive),
                         message.constData());
            }
    }

    // The site's login answer redirects to another origin: the form with the password is not
    // sent there, and the panel says the site pushed back.
    void loginRedirectedElsewhereGoesNowhere() {
        test::SimServer elsewhere({"--quiet"});
        QVERIFY(elsewhere.Ok());
        QVERIFY(m_kit.Open(Scenario(), false));
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
        auto login = std::make_unique<LoginController>(
            *m_kit.window, *m_kit.client,
            LoginPauses{std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
        QVERIFY(m_kit.sim.InjectFault(
            {{"path", kSuggest}, {"status", 307}, {"location", elsewhere.Origin() + kSuggest}}));
        QVERIFY(
            m_kit.LogInThroughPanel(QStringLiteral("demo"), QString::fromLatin1(kAccountPassword)));
        const QString pushedBack = QString::fromUtf8(kSitePushedBack);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(m_kit.boxes.begin(), m_kit.boxes.end(),
                        [&](const QString& box) { return box.startsWith(pushedBack); }),
            20000);
        QVERIFY(!login->LoggedIn());
        QVERIFY(elsewhere.RequestLog("/").empty());
        QCOMPARE(m_kit.sim.RequestLog(kSuggest).size(), std::size_t{1});
        login.reset();
    }

private:
    // What the program does with a settings error at start; 1 when there was one.
    int ShowSettingsError(const SettingsResult& loaded) {
        if (loaded.error.empty())
            return 0;
        std::fprintf(stderr, "ticket-assistant: %s\n", loaded.error.c_str());
        MessageBox::Show(m_kit.window.get(), QString::fromStdString(loaded.error));
        return 1;
    }

    guitest::SiteWindowKit m_kit{{"--quiet"}};
};

QTEST_MAIN(SecretsTest)
#include "tst_secrets.moc"
