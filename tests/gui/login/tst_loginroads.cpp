// The login host on every road from one table of methods: the captcha of 2018, today's QR code,
// today's password (an account that needs no SMS code). Whatever the method, the host locks the
// account fields, shows who is logged in, closes the method's panel and loads the passengers; and
// Escape closes the panel a road opens.
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "SiteWindowKit.h"
#include "app/login/LoginController.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

constexpr int kWait = 20000;
constexpr const char* kQrCheck = "/passport/web/checkqr";

enum class Method { Captcha, Qr, Password };

nlohmann::json Scenario(bool today) {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["today"] = today;
    scenario["accounts"].push_back(
        {{"user", "direct"},
         {"password", "demo1234"},
         {"loginCheckCode", "0"},
         {"passengers",
          {{{"passenger_name", "赵六"}, {"passenger_id_no", "110101198805055678"}}}}});
    return scenario;
}

} // namespace

Q_DECLARE_METATYPE(Method)

class LoginRoadsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    void cleanup() {
        m_login.reset();
        m_kit.Close();
    }

    void everyMethodLogsInTheSameWay_data() {
        QTest::addColumn<Method>("method");
        QTest::addColumn<QString>("account"); // what the account box shows once logged in
        QTest::addColumn<QString>("passenger");
        QTest::newRow("2018 captcha")
            << Method::Captcha << QStringLiteral("demo") << QStringLiteral("张三");
        // No account typed: the name the site gave stands in the box.
        QTest::newRow("today QR code")
            << Method::Qr << QStringLiteral("张三") << QStringLiteral("张三");
        QTest::newRow("today password")
            << Method::Password << QStringLiteral("direct") << QStringLiteral("赵六");
    }

    void everyMethodLogsInTheSameWay() {
        QFETCH(Method, method);
        QFETCH(QString, account);
        QFETCH(QString, passenger);
        Open(method != Method::Captcha);
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QSignalSpy loaded(m_login.get(), &LoginController::passengersLoaded);
        QVERIFY(LogIn(method));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, kWait);
        QVERIFY(m_login->LoggedIn());
        QVERIFY(!m_login->LoginInFlight());
        QVERIFY(ui->外形框1->isHidden());
        QVERIFY(ui->外形框2->isHidden());
        QVERIFY(!ui->编辑框1->isEnabled());
        QVERIFY(!ui->编辑框2->isEnabled());
        QVERIFY(!ui->超级按钮1->isEnabled());
        // The password has served: it is not kept in the window.
        QVERIFY(ui->编辑框2->text().isEmpty());
        QCOMPARE(ui->编辑框1->text(), account);
        QCOMPARE(m_login->LoggedInAs(), account);
        QVERIFY(ui->退出登录按钮->isVisible());
        QVERIFY(ui->编辑框5->toPlainText().contains(QStringLiteral("已登录：") + account));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kWait);
        QCOMPARE(ui->超级列表框1->topLevelItemCount(), 1);
        QCOMPARE(ui->超级列表框1->topLevelItem(0)->text(1), passenger);
        QVERIFY(m_kit.boxes.isEmpty());
        // No panel asks the site anything more: no QR poll, and the captcha buttons stay off.
        const int polls = guitest::RequestCount(m_kit.sim.RequestLog(), kQrCheck);
        QTest::qWait(300);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kQrCheck), polls);
        QVERIFY(!ui->超级按钮2->isEnabled());
        QVERIFY(!ui->超级按钮3->isEnabled());
    }

    void escapeClosesThePanelTheRoadOpens_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018: the captcha") << false;
        QTest::newRow("today: the QR and SMS frame") << true;
    }

    void escapeClosesThePanelTheRoadOpens() {
        QFETCH(bool, today);
        Open(today);
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QFrame* panel = today ? ui->外形框2 : ui->外形框1;
        PassTheChecks();
        ui->编辑框1->setText(QStringLiteral("demo"));
        ui->编辑框2->setText(QStringLiteral("demo1234"));
        ui->超级按钮1->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), kWait);
        QVERIFY((today ? ui->外形框1 : ui->外形框2)->isHidden());
        ui->超级按钮1->setFocus();
        QTest::keyClick(m_kit.window.get(), Qt::Key_Escape);
        QVERIFY(panel->isHidden());
        QVERIFY(ui->编辑框1->hasFocus());
        QVERIFY(!m_login->LoggedIn());
        // Opened again, the road's panel comes back.
        ui->超级按钮1->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), kWait);
        m_login->onCloseCaptcha();
        QVERIFY(panel->isHidden());
    }

private:
    void Open(bool today) {
        QVERIFY(m_kit.Open(Scenario(today), false));
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
        m_login = std::make_unique<LoginController>(
            *m_kit.window, *m_kit.client, LoginPauses{.afterShow = kShort, .afterRefresh = kShort},
            ProtocolSetting::Auto, TodayLoginPauses{.qrPoll = kShort});
    }

    // Agreement ticked and the phone code as sent.
    void PassTheChecks() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->选择框1->setChecked(true);
        m_kit.window->NoteCodeSent();
        ui->编辑框7->setText(ui->验证码编辑框->text());
    }

    bool LogIn(Method method) {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        if (method == Method::Captcha)
            return m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234"));
        PassTheChecks();
        if (method == Method::Password) {
            ui->编辑框1->setText(QStringLiteral("direct"));
            ui->编辑框2->setText(QStringLiteral("demo1234"));
        }
        ui->超级按钮1->click();
        if (!QTest::qWaitFor(
                [this] { return m_login->qr().State() == QrLoginPanel::QrState::Waiting; }, kWait))
            return false;
        if (method == Method::Qr) {
            m_kit.sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
            m_kit.sim.Control("POST", "/sim/qr/confirm", "{}");
            return true;
        }
        ui->登录方式选择夹->setCurrentIndex(1);
        ui->短信登录按钮->click();
        return true;
    }

    static constexpr std::chrono::milliseconds kShort{100};
    guitest::SiteWindowKit m_kit;
    std::unique_ptr<LoginController> m_login;
};

QTEST_MAIN(LoginRoadsTest)
#include "tst_loginroads.moc"
