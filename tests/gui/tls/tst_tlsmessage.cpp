// The login panel against the simulator over HTTPS with a certificate the client does not trust:
// nothing reaches the site, and the log line and the box name the site and the certificate
// problem.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "SiteWindowKit.h"
#include "app/login/LoginController.h"
#include "app/login/LoginTexts.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

using namespace ta;

class TlsMessageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_kit.sim.Ok());
        QVERIFY(QString::fromStdString(m_kit.sim.Origin()).startsWith(QStringLiteral("https://")));
    }

    void cleanup() {
        m_login.reset();
        m_kit.Close();
    }

    void anUntrustedCertificateIsNamedInTheLogAndTheBox() {
        QVERIFY(m_kit.Open(test::MinimalScenario(), false));
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
        m_login = std::make_unique<LoginController>(
            *m_kit.window, *m_kit.client,
            LoginPauses{std::chrono::milliseconds(10), std::chrono::milliseconds(10)},
            ProtocolSetting::Y2018);
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->选择框1->setChecked(true);
        m_kit.window->NoteCodeSent();
        ui->编辑框7->setText(ui->验证码编辑框->text());
        ui->编辑框1->setText(QStringLiteral("demo"));
        ui->编辑框2->setText(QStringLiteral("demo1234"));
        const QString origin = QString::fromStdString(m_kit.sim.Origin());
        const QString problem = QStringLiteral(
            "服务器的证书无法验证：不是受信任的证书（自签名，或签发者不在本机信任的证书中）");

        // The picture cannot be fetched: the log says from where and why.
        ui->超级按钮1->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            ui->编辑框5->toPlainText().contains(QStringLiteral("验证码图片没有取到")), 20000);
        const QString log = ui->编辑框5->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("原因：") + origin + QStringLiteral(": ") + problem),
                 qPrintable(log));
        QVERIFY(ui->图片框1->picture().isNull());

        // A login sent anyway gets the box with the same reason.
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮3->isEnabled(), 20000);
        m_login->captcha().onCellPressed(0);
        ui->超级按钮3->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes.size(), 1, 20000);
        QVERIFY2(
            m_kit.boxes[0].startsWith(ta::NoAnswerText(origin + QStringLiteral(": ") + problem)),
            qPrintable(m_kit.boxes[0]));
        QVERIFY(!m_login->LoggedIn());

        // Nothing reached the site.
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮3->isEnabled(), 20000);
        QCOMPARE(m_kit.sim.RequestLog().size(), std::size_t{0});
    }

private:
    guitest::SiteWindowKit m_kit{{"--https"}};
    std::unique_ptr<LoginController> m_login;
};

QTEST_MAIN(TlsMessageTest)
#include "tst_tlsmessage.moc"
