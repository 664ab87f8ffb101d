// Today's login panel against the simulator on the real widgets: the protocol asked of the site
// (or forced by the setting), the QR code scanned and confirmed through the simulator's phone
// control, an expired code refreshed, and the password + SMS login for each kind of account.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <regex>

#include "PictureBomb.h"
#include "SiteWindowKit.h"
#include "app/login/LoginController.h"
#include "app/login/LoginTexts.h"
#include "booking/today/PassportAnswers.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

constexpr const char* kCreate = "/passport/web/create-qr64";
constexpr const char* kCheck = "/passport/web/checkqr";
constexpr const char* kSms = "/passport/web/getMessageCode";
constexpr const char* kLogin = "/passport/web/login";
constexpr const char* kConf = "/otn/login/conf";
constexpr int kWait = 20000;

nlohmann::json Account(const char* user, const char* check, const char* name, const char* id) {
    return {{"user", user},
            {"password", "demo1234"},
            {"loginCheckCode", check},
            {"passengers",
             {{{"passenger_name", name}, {"passenger_id_no", id}, {"mobile_no", "13900000009"}}}}};
}

// The minimal site speaking today's protocol too, with an account of each login_check_code.
nlohmann::json TodayScenario() {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["today"] = true;
    scenario["accounts"].push_back(Account("direct", "0", "赵六", "110101198805055678"));
    scenario["accounts"].push_back(Account("either", "1", "钱七", "11010119870707002X"));
    scenario["accounts"].push_back(Account("slider", "2", "孙八", "110101198608083456"));
    nlohmann::json old = Account("oldpass", "0", "周九", "110101198509092345");
    old["passwordExpired"] = true;
    scenario["accounts"].push_back(old);
    return scenario;
}

} // namespace

class TodayLoginTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    void init() {
        QVERIFY(m_kit.Open(TodayScenario(), false));
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
    }

    void cleanup() {
        m_login.reset();
        m_kit.Close();
    }

    // The site answers login/conf: today's panel opens on the QR code, the phone scans and
    // confirms it, and the session steps log the window in.
    void qrCodeScannedAndConfirmedLogsIn() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QSignalSpy loaded(m_login.get(), &LoginController::passengersLoaded);
        PassTheChecks();
        // The QR code needs no account.
        ui->超级按钮1->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui->外形框2->isVisible(), kWait);
        QVERIFY(ui->外形框1->isHidden());
        QCOMPARE(m_login->SiteSpeaks(), std::optional(SiteProtocol::Today));
        QCOMPARE(ui->登录方式选择夹->currentIndex(), 0);
        QVERIFY(ui->登录方式选择夹->isTabEnabled(0));
        QTRY_VERIFY_WITH_TIMEOUT(!ui->二维码图片框->picture().isNull(), kWait);
        QCOMPARE(State(), QrLoginPanel::QrState::Waiting);
        QCOMPARE(ui->二维码状态标签->text(), QStringLiteral("请用12306手机客户端扫描二维码"));
        QVERIFY(m_kit.boxes.isEmpty());

        // The code polled is the one the site made; the device fields go empty.
        const std::string uuid = NewestCode()["uuid"];
        // (The polls need the event loop: waited for with it running.)
        QTRY_VERIFY_WITH_TIMEOUT(guitest::RequestCount(m_kit.sim.RequestLog(), kCheck) >= 1, kWait);
        const auto checks = m_kit.sim.RequestLog(kCheck);
        QCOMPARE(checks[0]["body"].get<std::string>(),
                 "RAIL_DEVICEID=&RAIL_EXPIRATION=&uuid=" + uuid + "&appid=otn");

        Phone("scan", {{"account", "demo"}});
        QTRY_COMPARE_WITH_TIMEOUT(ui->二维码状态标签->text(),
                                  QStringLiteral("已扫描，请在手机上确认"), kWait);
        QVERIFY(loggedIn.isEmpty());
        Phone("confirm");
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, kWait);
        QVERIFY(ui->外形框2->isHidden());
        QVERIFY(!ui->编辑框1->isEnabled());
        QVERIFY(!ui->超级按钮1->isEnabled());
        QCOMPARE(m_kit.client->Protocol(), SiteProtocol::Today);
        QVERIFY(m_kit.boxes.isEmpty());

        // Today's passenger list: the document number as the site masks it.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWait);
        QCOMPARE(ui->超级列表框1->topLevelItemCount(), 1);
        QCOMPARE(ui->超级列表框1->topLevelItem(0)->text(1), QStringLiteral("张三"));
        const QString shownId = ui->超级列表框1->topLevelItem(0)->text(5);
        QVERIFY2(shownId.contains(QLatin1Char('*')) && shownId.endsWith(QStringLiteral("237")),
                 qPrintable(shownId));

        // The wire: the protocol asked first, then the passport's start and the code.
        std::vector<std::string> paths;
        for (const auto& request : m_kit.sim.RequestLog())
            paths.push_back(request["path"]);
        const std::vector<std::string> start = {kConf, "/otn/resources/login.html", kConf,
                                                "/passport/web/auth/uamtk-static", kCreate};
        QVERIFY(paths.size() > start.size());
        QVERIFY(std::equal(start.begin(), start.end(), paths.begin()));
        // Polls stop with the login.
        const int polls = guitest::RequestCount(m_kit.sim.RequestLog(), kCheck);
        QTest::qWait(300);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCheck), polls);
    }

    // A login lost while the program runs (a grab saw it gone): the panel opens again on a
    // fresh QR code, so a scan is all it takes.
    void aLostLoginOpensThePanelOnAFreshQrCode() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        OpenOnQr();
        Phone("scan", {{"account", "demo"}});
        Phone("confirm");
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, kWait);
        QVERIFY(ui->外形框2->isHidden());
        const std::string first = NewestCode()["uuid"];
        const int created = guitest::RequestCount(m_kit.sim.RequestLog(), kCreate);

        m_kit.sim.Control("POST", "/sim/session/expire", R"({"passport":true})");
        m_login->onLoginLost();
        QVERIFY(ui->外形框2->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Waiting, kWait);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCreate), created + 1);
        QVERIFY(NewestCode()["uuid"].get<std::string>() != first);
        Phone("scan", {{"account", "demo"}});
        Phone("confirm");
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, kWait);
        QVERIFY(m_kit.boxes.isEmpty());
    }

    void qrCodePolledEverySecondByDefault() {
        LoginController program(*m_kit.window, *m_kit.client);
        auto* poll = program.qr().findChild<QTimer*>(QStringLiteral("qrPoll"));
        QVERIFY(poll);
        QCOMPARE(poll->interval(), 1000);
    }

    // An expired code stops the polls and is refreshed by a click on it; so is a code the site
    // reports its error for. Closing the panel drops the code.
    void expiredCodeRefreshedOnAClick() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        OpenOnQr();
        const std::string first = NewestCode()["uuid"];
        Phone("expire");
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Expired, kWait);
        QCOMPARE(ui->二维码状态标签->text(),
                 QrLoginPanel::StateText(QrLoginPanel::QrState::Expired));
        const int polls = guitest::RequestCount(m_kit.sim.RequestLog(), kCheck);
        QTest::qWait(300);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCheck), polls);

        QTest::mouseClick(ui->二维码图片框, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Waiting, kWait);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCreate), 2);
        const std::string second = NewestCode()["uuid"];
        QVERIFY(second != first);
        // A live code is not replaced by a click on it.
        QTest::mouseClick(ui->二维码图片框, Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCreate), 2);

        Phone("error");
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::SiteError, kWait);
        ui->刷新二维码按钮->click();
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Waiting, kWait);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCreate), 3);

        // The SMS page: nobody looks at the code, so it is not asked about.
        ui->登录方式选择夹->setCurrentIndex(1);
        QTest::qWait(150);
        const int quiet = guitest::RequestCount(m_kit.sim.RequestLog(), kCheck);
        QTest::qWait(300);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCheck), quiet);
        ui->登录方式选择夹->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(guitest::RequestCount(m_kit.sim.RequestLog(), kCheck) > quiet,
                                 kWait);

        // Closed: the code goes; opened again: a new one.
        ui->今日登录关闭按钮->click();
        QVERIFY(ui->外形框2->isHidden());
        QVERIFY(ui->二维码图片框->picture().isNull());
        ui->超级按钮1->click();
        QVERIFY(ui->外形框2->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Waiting, kWait);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCreate), 4);
        // Asked once for the protocol, then once per opening of the panel.
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kConf), 3);
        QVERIFY(m_kit.boxes.isEmpty());
    }

    // A QR picture made to be something else is refused with its reason in the log; 刷新二维码
    // brings a real code.
    void qrPictureBombRefusedAndANewOneOffered() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        const QByteArray png = guitest::PngTextBomb(QSize(200, 200));
        const nlohmann::json answer = {{"image", png.toBase64().toStdString()},
                                       {"result_message", "生成二维码成功"},
                                       {"result_code", "0"},
                                       {"uuid", std::string(80, 'u')}};
        QVERIFY(m_kit.sim.InjectFault({{"path", kCreate}, {"body", answer.dump()}}));
        PassTheChecks();
        ui->超级按钮1->click();
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Failed, kWait);
        QVERIFY(ui->二维码图片框->picture().isNull());
        QVERIFY2(ui->编辑框5->toPlainText().contains(QStringLiteral("非图像数据")),
                 qPrintable(ui->编辑框5->toPlainText()));
        ui->刷新二维码按钮->click();
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Waiting, kWait);
        QVERIFY(!ui->二维码图片框->picture().isNull());
    }

    // The demo account takes an SMS code: the checks of the fields, the site's refusal of a
    // wrong ID tail, the resend timer, a wrong code, then the login.
    void passwordAndSmsCodeLogIn() {
        MakeController(ProtocolSetting::Auto,
                       {.qrPoll = kShort, .smsResend = std::chrono::seconds(2)});
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        OpenOnQr();
        ui->登录方式选择夹->setCurrentIndex(1);

        ui->获取短信验证码按钮->click();
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("请输入帐号密码！")});
        ui->编辑框1->setText(QStringLiteral("demo"));
        ui->编辑框2->setText(QStringLiteral("demo1234"));
        ui->证件后四位编辑框->setText(QStringLiteral("12"));
        ui->获取短信验证码按钮->click();
        QCOMPARE(m_kit.boxes.last(), QStringLiteral("请输入证件号码的后4位。"));
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kSms), 0);

        // A wrong tail: the site's words, and no countdown.
        ui->证件后四位编辑框->setText(QStringLiteral("0000"));
        ui->获取短信验证码按钮->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes.size(), 3, kWait);
        QCOMPARE(m_kit.boxes.last(), QStringLiteral("用户名或证件号码后4位输入错误！"));
        QTRY_VERIFY_WITH_TIMEOUT(ui->获取短信验证码按钮->isEnabled(), kWait);
        QCOMPARE(ui->获取短信验证码按钮->text(), QStringLiteral("获取短信验证码"));

        // The right tail: the code goes to the holder's phone; the button counts down.
        ui->证件后四位编辑框->setText(QStringLiteral("1237"));
        ui->获取短信验证码按钮->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            ui->获取短信验证码按钮->text().startsWith(QStringLiteral("重新获取(")), kWait);
        QVERIFY(!ui->获取短信验证码按钮->isEnabled());
        const std::string code = SmsCode();
        QCOMPARE(code.size(), std::size_t{6});
        QCOMPARE(m_kit.boxes.size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(ui->获取短信验证码按钮->isEnabled(), kWait);
        QCOMPARE(ui->获取短信验证码按钮->text(), QStringLiteral("获取短信验证码"));

        // No code typed, a code of five digits, a wrong code.
        ui->短信登录按钮->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes.size(), 4, kWait);
        QCOMPARE(m_kit.boxes.last(), QStringLiteral("请先获取短信验证码，并输入收到的6位验证码。"));
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kLogin), 0);
        ui->短信验证码编辑框->setText(QStringLiteral("12345"));
        ui->短信登录按钮->click();
        QCOMPARE(m_kit.boxes.last(), QStringLiteral("请输入6位短信验证码。"));
        const std::string wrong = code == "000000" ? "111111" : "000000";
        ui->短信验证码编辑框->setText(QString::fromStdString(wrong));
        ui->短信登录按钮->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes.size(), 6, kWait);
        QCOMPARE(m_kit.boxes.last(), QStringLiteral("短信验证码错误！"));
        QCOMPARE(loggedIn.count(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(ui->短信登录按钮->isEnabled(), kWait);
        ui->短信验证码编辑框->setText(QString::fromStdString(code));
        QTest::keyClick(ui->短信验证码编辑框, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, kWait);
        QVERIFY(ui->外形框2->isHidden());
        QVERIFY(ui->编辑框2->text().isEmpty());
        QCOMPARE(m_kit.boxes.size(), 6);

        // The password went encrypted, with the code; never in the clear.
        const auto logins = m_kit.sim.RequestLog(kLogin);
        QCOMPARE(logins.size(), std::size_t{2});
        const std::string body = logins[1]["body"];
        QVERIFY2(body.find("checkMode=0&randCode=" + code + "&username=demo&password=%40") !=
                     std::string::npos,
                 body.c_str());
        QVERIFY(body.find("demo1234") == std::string::npos);
        QVERIFY(!ui->编辑框5->toPlainText().contains(QStringLiteral("demo1234")));
    }

    // What each kind of account gets from 确认登录 without an SMS code.
    void eachKindOfAccount_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("box"); // empty: logged in
        QTest::addColumn<int>("logins");  // passport/web/login requests sent
        QTest::newRow("no extra check") << "direct" << QString() << 1;
        QTest::newRow("slide only") << "slider" << SmsLoginPanel::SlideOnlyText() << 0;
        QTest::newRow("password too old")
            << "oldpass" << QString::fromStdString(LoginCodeText(101)) << 1;
        QTest::newRow("slide or SMS: the SMS code is asked for")
            << "either" << QStringLiteral("请先获取短信验证码，并输入收到的6位验证码。") << 0;
        QTest::newRow("wrong password")
            << "wrongpass"
            << QStringLiteral("用户名或密码错误。如果输错次数超过4次，用户将被锁定。") << 1;
    }

    void eachKindOfAccount() {
        QFETCH(QString, account);
        QFETCH(QString, box);
        QFETCH(int, logins);
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        OpenOnQr();
        ui->登录方式选择夹->setCurrentIndex(1);
        // "wrongpass" is the direct account with another password.
        const bool wrongPassword = account == QStringLiteral("wrongpass");
        ui->编辑框1->setText(wrongPassword ? QStringLiteral("direct") : account);
        ui->编辑框2->setText(wrongPassword ? QStringLiteral("demo12345")
                                           : QStringLiteral("demo1234"));
        ui->短信登录按钮->click();
        if (box.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, kWait);
            QVERIFY(m_kit.boxes.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes.size(), 1, kWait);
            QCOMPARE(m_kit.boxes[0], box);
            QVERIFY(ui->外形框2->isVisible());
            QVERIFY(ui->编辑框1->isEnabled());
            QCOMPARE(loggedIn.count(), 0);
        }
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kLogin), logins);

        // 获取短信验证码 on an account that takes no SMS sends none.
        if (account == QStringLiteral("slider")) {
            ui->证件后四位编辑框->setText(QStringLiteral("3456"));
            ui->获取短信验证码按钮->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes.size(), 2, kWait);
            QCOMPARE(m_kit.boxes[1], SmsLoginPanel::SlideOnlyText());
            QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kSms), 0);
        }
    }

    // A site that offers no QR login: only the SMS page, and no code is made.
    void siteWithoutQrLoginOffersTheSmsPage() {
        nlohmann::json scenario = TodayScenario();
        scenario["sweepLogin"] = false;
        QVERIFY(m_kit.Open(scenario, false));
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        PassTheChecks();
        ui->超级按钮1->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui->外形框2->isVisible(), kWait);
        QCOMPARE(ui->登录方式选择夹->currentIndex(), 1);
        QVERIFY(!ui->登录方式选择夹->isTabEnabled(0));
        QTRY_COMPARE_WITH_TIMEOUT(
            guitest::RequestCount(m_kit.sim.RequestLog(), "/passport/web/auth/uamtk-static"), 1,
            kWait);
        QTest::qWait(200);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCreate), 0);
    }

    // The setting forces a road without asking; auto asks once; no answer decides nothing.
    void protocolSettingAndDetection() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        PassTheChecks();
        ui->编辑框1->setText(QStringLiteral("demo"));
        ui->编辑框2->setText(QStringLiteral("demo1234"));

        // 2018 forced on a site that speaks both: the captcha, login/conf never asked.
        MakeController(ProtocolSetting::Y2018);
        ui->超级按钮1->click();
        QVERIFY(ui->外形框1->isVisible());
        QVERIFY(ui->外形框2->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!ui->图片框1->picture().isNull(), kWait);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kConf), 0);
        m_login->onCloseCaptcha();

        // Today forced: the panel at once, the protocol question skipped.
        m_kit.sim.ClearLog();
        MakeController(ProtocolSetting::Today);
        ui->超级按钮1->click();
        QVERIFY(ui->外形框2->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Waiting, kWait);
        QCOMPARE(m_kit.sim.RequestLog().front()["path"].get<std::string>(),
                 std::string("/otn/resources/login.html"));
        // Escape closes it like the captcha panel.
        m_kit.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_kit.window.get()));
        QTest::keyClick(m_kit.window.get(), Qt::Key_Escape);
        QVERIFY(ui->外形框2->isHidden());

        // Auto on a site of 2018 (no switches): the captcha road, unchanged.
        m_login.reset();
        QVERIFY(m_kit.sim.LoadScenario(test::MinimalScenario()));
        m_kit.sim.ClearLog();
        MakeController();
        ui->超级按钮1->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui->外形框1->isVisible(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(
            guitest::RequestCount(m_kit.sim.RequestLog(), "/otn/passcodeNew/getPassCodeNew"), 1,
            kWait);
        QVERIFY(ui->外形框2->isHidden());
        QCOMPARE(m_login->SiteSpeaks(), std::optional(SiteProtocol::Y2018));
        const auto log = m_kit.sim.RequestLog();
        QCOMPARE(log[0]["path"].get<std::string>(), std::string(kConf));
        QCOMPARE(log[1]["path"].get<std::string>(), std::string("/otn/login/init"));
        QVERIFY(ui->编辑框5->toPlainText().contains(QStringLiteral("网站使用图片验证码登录。")));
        m_login->onCloseCaptcha();
        ui->超级按钮1->click(); // asked once for the run
        QVERIFY(ui->外形框1->isVisible());
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kConf), 1);

        // No answer at all: the plain words, no panel; the next click asks again.
        m_login.reset();
        ui->外形框1->hide();
        CookieJar jar;
        BookingClient nowhere("http://127.0.0.1:1", HttpSession(jar));
        m_login = std::make_unique<LoginController>(*m_kit.window, nowhere, kPauses,
                                                    ProtocolSetting::Auto, kTodayPauses);
        m_kit.boxes.clear();
        ui->超级按钮1->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes.size(), 1, kWait);
        QVERIFY2(m_kit.boxes[0].startsWith(ta::NoAnswerText()), qPrintable(m_kit.boxes[0]));
        QVERIFY(ui->外形框1->isHidden());
        QVERIFY(ui->外形框2->isHidden());
        QCOMPARE(m_login->SiteSpeaks(), std::nullopt);
        m_login.reset();
    }

private:
    static constexpr std::chrono::milliseconds kShort{100};
    static constexpr LoginPauses kPauses{.afterShow = kShort, .afterRefresh = kShort};
    static constexpr TodayLoginPauses kTodayPauses{.qrPoll = kShort,
                                                   .smsResend = std::chrono::seconds(60)};

    void MakeController(ProtocolSetting protocol = ProtocolSetting::Auto,
                        TodayLoginPauses today = kTodayPauses) {
        m_login.reset();
        m_login = std::make_unique<LoginController>(*m_kit.window, *m_kit.client, kPauses, protocol,
                                                    today);
    }

    // Agreement ticked and the phone code as sent.
    void PassTheChecks() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->选择框1->setChecked(true);
        m_kit.window->NoteCodeSent();
        ui->编辑框7->setText(ui->验证码编辑框->text());
    }

    void OpenOnQr() {
        PassTheChecks();
        m_kit.window->ui()->超级按钮1->click();
        QTRY_COMPARE_WITH_TIMEOUT(State(), QrLoginPanel::QrState::Waiting, kWait);
    }

    QrLoginPanel::QrState State() { return m_login->qr().State(); }

    nlohmann::json Phone(const std::string& action, const nlohmann::json& body = {}) {
        return nlohmann::json::parse(
            m_kit.sim.Control("POST", "/sim/qr/" + action, body.is_null() ? "{}" : body.dump()),
            nullptr, false);
    }

    nlohmann::json NewestCode() {
        return nlohmann::json::parse(m_kit.sim.Control("GET", "/sim/qr"), nullptr, false);
    }

    // The six digits of the newest text message.
    std::string SmsCode() {
        const nlohmann::json inbox = m_kit.sim.SmsInbox();
        if (inbox.empty())
            return {};
        std::smatch m;
        const std::string text = inbox.back().value("content", "");
        return std::regex_search(text, m, std::regex("[0-9]{6}")) ? m.str() : std::string{};
    }

    guitest::SiteWindowKit m_kit;
    std::unique_ptr<LoginController> m_login;
};

QTEST_MAIN(TodayLoginTest)
#include "tst_todaylogin.moc"
