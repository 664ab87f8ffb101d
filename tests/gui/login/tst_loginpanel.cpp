// The left panel against the simulator on the real widgets: the login checks, the captcha cells,
// refused captcha and password, the login itself, the passenger list and what went over the wire.
#include <QBuffer>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <set>

#include "PictureBomb.h"
#include "SiteWindowKit.h"
#include "app/grab/GrabController.h"
#include "app/login/LoginController.h"
#include "app/login/LoginTexts.h"
#include "app/login/PhoneProof.h"
#include "app/shell/ProgramWindow.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

// The paths serve both to count requests in the simulator's log and to aim faults at a single
// step. A login sends the captcha check, then loginAysnSuggest, then userLogin.
constexpr const char* kCheck = "/otn/passcodeNew/checkRandCodeAnsyn";
constexpr const char* kSuggest = "/otn/login/loginAysnSuggest";
constexpr const char* kUserLogin = "/otn/login/userLogin";
constexpr const char* kPicture = "/otn/passcodeNew/getPassCodeNew";
constexpr const char* kPassengers = "/otn/confirmPassenger/getPassengerDTOs";

// The three passengers differ where the table has to translate: both sexes, three passenger types,
// a passport (code B) beside two entries without an ID type code, and an empty mobile number.
nlohmann::json Scenario() {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["accounts"] = nlohmann::json::parse(R"([{
        "user": "demo", "password": "demo1234",
        "passengers": [
          {"passenger_name": "张三", "sex_code": "M", "passenger_id_no": "110101199001011237",
           "passenger_type": "1", "mobile_no": "13800000001", "phone_no": "010-1", "email": "z@x.cn"},
          {"passenger_name": "李四", "sex_code": "F", "passenger_id_no": "110101200203034561",
           "passenger_type": "3", "mobile_no": "13800000002"},
          {"passenger_name": "王小五", "sex_code": "M", "passenger_id_type_code": "B",
           "passenger_id_no": "E12345678", "passenger_type": "2", "mobile_no": ""}
        ]}])");
    return scenario;
}

// Index 0 to 7 stands for captcha tile 1 to 8. The order matters, since the tests look up both the
// clicked cell and its place in the answer by this index.
std::array<QLabel*, 8> Cells(Ui::MainWindowForm* ui) {
    return {ui->透明标签7,  ui->透明标签8,  ui->透明标签9,  ui->透明标签10,
            ui->透明标签11, ui->透明标签12, ui->透明标签13, ui->透明标签14};
}

} // namespace

class LoginPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    void init() {
        QVERIFY(m_kit.Open(Scenario(), false));
        m_requests.clear();
        MessageBox::SetResponder([this](const MessageBoxRequest& request) {
            m_requests.push_back(request);
            return QMessageBox::Ok;
        });
        // The tests send mouse clicks and key presses and look at the focus, so the window has to
        // be on screen before they start.
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
    }

    // The login controller works on the kit's window and client, so it is dropped before the kit
    // closes.
    void cleanup() {
        m_login.reset();
        m_kit.Close();
    }

    // Each row sets up one state of the form and names the single box it must give. The checks run
    // in the order agreement, code asked for, code right, fields filled; several rows break a
    // later check as well, to show that the earlier one speaks first.
    void loginChecksInOrder_data() {
        QTest::addColumn<bool>("agreed");
        QTest::addColumn<bool>("codeSent");
        QTest::addColumn<bool>("codeRight");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        // The icon travels as an int and is compared after a cast.
        QTest::addColumn<int>("icon");
        const QString info = MessageBox::DefaultTitle();
        const QString agree = QStringLiteral("请先同意用户协议再登录。");
        const QString code = QStringLiteral("你的验证码错误");
        const QString ask = QStringLiteral("请先获取手机验证码");
        const QString fields = QStringLiteral("请输入帐号密码！");
        const int none = QMessageBox::NoIcon;
        const int critical = QMessageBox::Critical;
        QTest::newRow("not agreed, everything else wrong too")
            << false << false << false << QString() << QString() << agree << info << none;
        QTest::newRow("not agreed") << false << true << true << "demo"
                                    << "demo1234" << agree << info << none;
        // Nothing went to the phone: asking for a code is the way on, not a wrong code.
        QTest::newRow("no code asked, nothing typed") << true << false << false << "demo"
                                                      << "demo1234" << ask << info << none;
        QTest::newRow("no code asked, the window's code typed")
            << true << false << true << "demo"
            << "demo1234" << ask << info << none;
        // This is the one refusal with its own title and the critical icon; the others use the
        // default title and no icon.
        QTest::newRow("code wrong before empty fields")
            << true << true << false << QString() << QString() << code << QStringLiteral("错误")
            << critical;
        QTest::newRow("empty account")
            << true << true << true << QString() << "demo1234" << fields << info << none;
        QTest::newRow("empty password")
            << true << true << true << "demo" << QString() << fields << info << none;
    }

    void loginChecksInOrder() {
        QFETCH(bool, agreed);
        QFETCH(bool, codeSent);
        QFETCH(bool, codeRight);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(int, icon);
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->选择框1->setChecked(agreed);
        // Sets the mark directly that a message taken by the gateway would leave, so no SMS is
        // needed here.
        if (codeSent)
            m_kit.window->NoteCodeSent();
        // The window keeps the code it made in 验证码编辑框; copying it gives the right code, and "x"
        // stands for a wrong one.
        ui->编辑框7->setText(codeRight ? ui->验证码编辑框->text() : QStringLiteral("x"));
        ui->编辑框1->setText(account);
        ui->编辑框2->setText(password);
        ui->超级按钮1->click();
        // Exactly one box: the first failed check ends the attempt. The panel stays shut and
        // nothing goes to the site.
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].text, text);
        QCOMPARE(m_requests[0].title, title);
        QCOMPARE(static_cast<int>(m_requests[0].icon), icon);
        // isHidden() tells whether the panel itself was hidden, whatever the state of its parents.
        QVERIFY(ui->外形框1->isHidden());
        QCOMPARE(m_kit.sim.RequestLog("/otn/").size(), std::size_t{0});
    }

    void shownPictureGuardsTheButtonsForThePause() {
        // A pause long enough to look at; the test ends it by hand.
        MakeController({.afterShow = std::chrono::minutes(1), .afterRefresh = kShort});
        Ui::MainWindowForm* ui = m_kit.window->ui();
        FillForm();
        Cells(ui)[4]->setText(QStringLiteral("√")); // left from an earlier picture
        ui->超级按钮1->click();
        QVERIFY(m_requests.isEmpty());
        QVERIFY(!ui->外形框1->isHidden());
        QCOMPARE(Cells(ui)[4]->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!ui->图片框1->picture().isNull(), 20000);
        // Stretched over the box, so that the tiles lie under the cells.
        QCOMPARE(ui->图片框1->picture().size(), ui->图片框1->contentsRect().size());
        QVERIFY(m_login->captcha().Pausing());
        QVERIFY(!ui->超级按钮3->isEnabled());
        QVERIFY(!ui->超级按钮2->isEnabled());
        QVERIFY(ui->超级按钮1->isEnabled()); // its disabled state means "logged in"
        // The window keeps taking input meanwhile: cells can be picked.
        QTest::mouseClick(Cells(ui)[0], Qt::LeftButton);
        QCOMPARE(Cells(ui)[0]->text(), QStringLiteral("√"));

        auto* pause = m_login->captcha().findChild<QTimer*>(QStringLiteral("captchaPause"));
        QVERIFY(pause);
        QCOMPARE(pause->interval(), 60000);
        pause->start(0);
        QTRY_VERIFY(ui->超级按钮3->isEnabled());
        QVERIFY(ui->超级按钮2->isEnabled());

        const auto log = m_kit.sim.RequestLog("/otn/");
        QCOMPARE(log.size(), std::size_t{2});
        QCOMPARE(log[0]["path"].get<std::string>(), std::string("/otn/login/init"));
        QCOMPARE(log[1]["path"].get<std::string>(), std::string(kPicture));
    }

    void cellsToggleAndAnswerInCellOrder() {
        MakeController();
        ShowPicture();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        const auto cells = Cells(ui);

        // No cell picked: nothing is sent.
        ui->超级按钮3->click();
        QCOMPARE(Texts(), QStringList{QStringLiteral("请选择验证码！")});
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kCheck), 0);

        QTest::mouseClick(cells[6], Qt::LeftButton);
        QTest::mouseClick(cells[1], Qt::LeftButton);
        QCOMPARE(m_login->captcha().CaptchaAnswer(), QStringLiteral("110.5,35,182,115"));
        QCOMPARE(cells[6]->text(), QStringLiteral("√"));
        QCOMPARE(cells[1]->text(), QStringLiteral("√"));
        QTest::mouseClick(cells[6], Qt::LeftButton); // a second click takes it back
        QCOMPARE(cells[6]->text(), QString());
        QCOMPARE(m_login->captcha().CaptchaAnswer(), QStringLiteral("110.5,35"));
        QTest::mouseClick(cells[3], Qt::RightButton); // only the left button picks
        QCOMPARE(m_login->captcha().CaptchaAnswer(), QStringLiteral("110.5,35"));

        for (int cell : {7, 0, 5, 2, 4, 6, 3})
            QTest::mouseClick(cells[static_cast<std::size_t>(cell)], Qt::LeftButton);
        QCOMPARE(m_login->captcha().CaptchaAnswer(),
                 QStringLiteral("38.5,40,110.5,35,180,42,253,50,33.5,111.5,109,110,182,115,"
                                "255,117"));
        QTest::mouseClick(cells[1], Qt::LeftButton);
        QTest::mouseClick(cells[2], Qt::LeftButton);
        QTest::mouseClick(cells[3], Qt::LeftButton);
        QTest::mouseClick(cells[4], Qt::LeftButton);
        QTest::mouseClick(cells[6], Qt::LeftButton);
        QTest::mouseClick(cells[7], Qt::LeftButton);
        QCOMPARE(m_login->captcha().CaptchaAnswer(), QStringLiteral("38.5,40,109,110"));

        // A refresh clears every mark.
        ui->超级按钮2->click();
        for (QLabel* cell : cells)
            QCOMPARE(cell->text(), QString());
        QCOMPARE(m_login->captcha().CaptchaAnswer(), QString());
        QVERIFY(!ui->超级按钮3->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮3->isEnabled(), 20000);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kPicture), 2);
    }

    void refusedCaptchaAndPasswordThenLogin() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QSignalSpy loaded(m_login.get(), &LoginController::passengersLoaded);
        ShowPicture();

        // A wrong captcha: the right tiles and one more.
        std::set<int> tiles = m_kit.CaptchaTiles();
        for (int tile = 1; tile <= 8; ++tile) {
            if (!tiles.contains(tile)) {
                tiles.insert(tile);
                break;
            }
        }
        Pick(tiles);
        ui->超级按钮3->click();
        QVERIFY(!ui->超级按钮3->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(Texts(), QStringList{QStringLiteral("验证码错误!请重新输入")},
                                  20000);
        QCOMPARE(m_login->captcha().CaptchaAnswer(), QString());
        for (QLabel* cell : Cells(ui))
            QCOMPARE(cell->text(), QString());
        QVERIFY(!ui->超级按钮3->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮3->isEnabled(), 20000);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kPicture), 2);

        // A wrong password: the site's own words, and a new picture (the old one is spent).
        ui->编辑框2->setText(QStringLiteral("wrong&pass"));
        Pick(m_kit.CaptchaTiles());
        ui->超级按钮3->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_requests.size(), 2, 20000);
        QCOMPARE(m_requests[1].text,
                 QStringLiteral("密码输入错误。如果输错次数超过4次，用户将被锁定。"));
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮3->isEnabled(), 20000);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kPicture), 3);
        QVERIFY(ui->编辑框1->isEnabled());
        QCOMPARE(loggedIn.count(), 0);

        // The right answer.
        ui->编辑框2->setText(QStringLiteral("demo1234"));
        m_kit.sim.ClearLog();
        const std::string answer = m_kit.sim.CaptchaAnswer();
        Pick(m_kit.CaptchaTiles());
        QCOMPARE(m_login->captcha().CaptchaAnswer().toStdString(), answer);
        ui->超级按钮3->click();
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        QVERIFY(m_login->LoggedIn());
        QVERIFY(ui->外形框1->isHidden());
        QVERIFY(!ui->编辑框1->isEnabled());
        QVERIFY(!ui->编辑框2->isEnabled());
        QVERIFY(!ui->超级按钮1->isEnabled());
        QCOMPARE(m_requests.size(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
        QTreeWidget* table = ui->超级列表框1;
        const QList<QStringList> expected = {
            {"1", "张三", "男", "成人(1)", "中国居民身份证[1]", "110101199001011237",
             "13800000001"},
            {"2", "李四", "女", "学生(3)", "中国居民身份证[1]", "110101200203034561",
             "13800000002"},
            {"3", "王小五", "男", "儿童(2)", "护照[B]", "E12345678", ""}};
        QCOMPARE(table->topLevelItemCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QStringList columns;
            for (int column = 0; column < 7; ++column)
                columns.push_back(table->topLevelItem(row)->text(column));
            QCOMPARE(columns, expected[row]);
        }
        QCOMPARE(table->currentItem(), nullptr);
        QVERIFY(table->selectedItems().isEmpty());
        const auto passengers = m_kit.client->Passengers();
        QCOMPARE(passengers.size(), std::size_t{3});
        QCOMPARE(passengers[2].passenger_id_type_name, std::string("护照"));

        // The wire: the three login requests in order with the bodies the client sends.
        const auto log = m_kit.sim.RequestLog("/otn/");
        std::vector<std::pair<std::string, std::string>> login;
        for (const auto& request : log) {
            const std::string path = request["path"];
            if (path == kCheck || path == kSuggest || path == kUserLogin)
                login.emplace_back(path, request["body"].get<std::string>());
        }
        const std::vector<std::pair<std::string, std::string>> wire = {
            {kCheck, "randCode=" + answer + "&rand=sjrand"},
            {kSuggest, "loginUserDTO.user_name=demo&userDTO.password=demo1234&randCode=" + answer},
            {kUserLogin, "_json_att="}};
        QVERIFY(login == wire);
        QCOMPARE(guitest::RequestCount(log, kPassengers), 1);

        // The password shows nowhere in the window.
        QVERIFY(!ui->编辑框5->toPlainText().contains(QStringLiteral("demo1234")));
        QVERIFY(!ui->编辑框5->toPlainText().contains(QStringLiteral("wrong&pass")));
    }

    void noAnswerSaysSoAndLoadsANewPicture() {
        MakeController();
        ShowPicture();
        // A kept-alive connection that drops is tried once more on a new one: both drop.
        QVERIFY(m_kit.sim.InjectFault({{"path", kCheck}, {"count", 2}, {"drop", true}}));
        Pick(m_kit.CaptchaTiles());
        m_kit.window->ui()->超级按钮3->click();
        QTRY_COMPARE_WITH_TIMEOUT(Texts().size(), 1, 40000);
        // The plain words, then the transport's reason naming the site.
        QVERIFY2(Texts()[0].startsWith(ta::NoAnswerText(QString::fromStdString(m_kit.sim.Origin()) +
                                                        QStringLiteral(": "))),
                 qPrintable(Texts()[0]));
        QVERIFY(!m_login->LoggedIn());
        QTRY_VERIFY_WITH_TIMEOUT(m_kit.window->ui()->超级按钮3->isEnabled(), 20000);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kPicture), 2);
    }

    void loginInFlightCannotBeSentTwice() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        ShowPicture();
        QVERIFY(m_kit.sim.InjectFault({{"path", kCheck}, {"count", 1}, {"delayMs", 1500}}));
        Pick(m_kit.CaptchaTiles());
        ui->超级按钮3->click();
        QVERIFY(m_login->LoginInFlight());
        QVERIFY(!ui->超级按钮3->isEnabled());
        QVERIFY(!ui->超级按钮2->isEnabled());
        QVERIFY(m_kit.sim.WaitForRequests(kCheck, 1, 20000));
        // Whatever reaches the handlers meanwhile sends nothing more.
        m_login->captcha().onConfirmClicked();
        m_login->captcha().onRefreshClicked();
        ui->超级按钮1->click();
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        const auto log = m_kit.sim.RequestLog("/otn/");
        QCOMPARE(guitest::RequestCount(log, kCheck), 1);
        QCOMPARE(guitest::RequestCount(log, kPicture), 1);
        QVERIFY(m_requests.isEmpty());
    }

    void refusedPassengerLoadLeavesALogLine() {
        MakeController();
        QSignalSpy loaded(m_login.get(), &LoginController::passengersLoaded);
        QVERIFY(m_kit.sim.InjectFault(
            {{"path", kPassengers}, {"count", 1}, {"refusal", "系统忙，请稍后重试"}}));
        ShowPicture();
        Pick(m_kit.CaptchaTiles());
        m_kit.window->ui()->超级按钮3->click();
        // passengersLoaded comes after a refused load too, so a receiver cannot take it as proof
        // that the list has entries. Here it is empty, and the site's reason stands in the log.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
        QCOMPARE(m_kit.window->ui()->超级列表框1->topLevelItemCount(), 0);
        QVERIFY(m_kit.client->Passengers().empty());
        QVERIFY(m_kit.window->ui()->编辑框5->toPlainText().contains(
            QStringLiteral("常用联系人加载失败：系统忙，请稍后重试")));
    }

    // The code is asked for the real way: only once the gateway took it does 登录12306 go on.
    void codeTakenByTheGatewayLetsTheLoginOn() {
        MakeController();
        // Both controllers work on the same window. This one is local and ends with the test,
        // before cleanup closes the kit.
        GrabController grab(*m_kit.window, *m_kit.client, m_kit.settings);
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->选择框1->setChecked(true);
        ui->编辑框1->setText(QStringLiteral("demo"));
        ui->编辑框2->setText(QStringLiteral("demo1234"));
        ui->编辑框6->setText(QStringLiteral("13912345678"));

        // The gateway does not answer: still no code on its way.
        QVERIFY(m_kit.sim.InjectFault({{"path", "/sms"}, {"count", 1}, {"drop", true}}));
        ui->超级按钮10->click();
        grab.WaitForSends();
        // WaitForSends waits for the sending; the box with the failure may come later through the
        // event loop, so it is waited for and then cleared away.
        QTRY_VERIFY_WITH_TIMEOUT(!m_requests.isEmpty(), 20000);
        m_requests.clear();
        // The typed code is the right one, so the refusal can come only from the missing send, not
        // from a wrong code.
        ui->编辑框7->setText(ui->验证码编辑框->text());
        ui->超级按钮1->click();
        QCOMPARE(Texts(), QStringList{QStringLiteral("请先获取手机验证码")});
        QVERIFY(ui->外形框1->isHidden());
        m_requests.clear();

        // Taken: the typed code is checked and the captcha panel opens.
        grab.onSendVerificationCode();
        grab.WaitForSends();
        // The window learns of the accepted message through the event loop, so the mark is waited
        // for before the next click on the login button.
        QTRY_VERIFY_WITH_TIMEOUT(m_kit.window->CodeSent(), 20000);
        // One message: the dropped attempt left none in the inbox.
        QCOMPARE(m_kit.sim.SmsInbox().size(), std::size_t{1});
        ui->超级按钮1->click();
        QVERIFY(m_requests.isEmpty());
        QVERIFY(!ui->外形框1->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!ui->图片框1->picture().isNull(), 20000);
    }

    // The passenger list fits its narrow box: no sideways scrolling; name, ticket type and
    // document in view, every field of the row in its tip.
    void passengerListFitsItsBox() {
        MakeController();
        ShowPicture();
        Pick(m_kit.CaptchaTiles());
        QSignalSpy loaded(m_login.get(), &LoginController::passengersLoaded);
        m_kit.window->ui()->超级按钮3->click();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
        QTreeWidget* list = m_kit.window->ui()->超级列表框1;
        QCOMPARE(list->topLevelItemCount(), 3);
        QCoreApplication::processEvents();
        int shown = 0;
        for (int column = 0; column < list->columnCount(); ++column)
            shown += list->isColumnHidden(column) ? 0 : list->columnWidth(column);
        QVERIFY2(shown <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(shown).arg(list->viewport()->width())));
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        for (int column : {1, 3, 5})
            QVERIFY(!list->isColumnHidden(column));
        const QString tip = list->topLevelItem(0)->toolTip(1);
        for (const QString& part :
             {QStringLiteral("姓名：张三"), QStringLiteral("性别：男"),
              QStringLiteral("证件号：110101199001011237"), QStringLiteral("手机号：13800000001")})
            QVERIFY2(tip.contains(part), qPrintable(tip));
    }

    // With no SMS gateway set no code can be sent: the phone fields say that text messages are
    // off and how to turn them on, and the login goes on without a code, on both roads. With a
    // gateway the code is still asked for.
    void withoutAGatewayTheLoginNeedsNoPhoneCode_data() {
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("gateway");
        QTest::newRow("2018, no gateway") << false << false;
        QTest::newRow("today, no gateway") << true << false;
        QTest::newRow("2018, gateway") << false << true;
        QTest::newRow("today, gateway") << true << true;
    }

    void withoutAGatewayTheLoginNeedsNoPhoneCode() {
        QFETCH(bool, today);
        QFETCH(bool, gateway);
        nlohmann::json scenario = Scenario();
        scenario["today"] = today;
        QVERIFY(m_kit.Open(scenario, false));
        if (!gateway) {
            m_kit.settings.smsOrigin.clear();
            m_kit.settings.smsAccount.clear();
            m_kit.settings.smsPassword.clear();
        }
        ProgramWindow program(m_kit.clock, *m_kit.client, m_kit.settings,
                              {.login = {.afterShow = kShort, .afterRefresh = kShort}, .grab = {}});
        program.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.window()));
        Ui::MainWindowForm* ui = program.window().ui();
        QCOMPARE(ui->编辑框6->isEnabled(), gateway);
        QCOMPARE(ui->超级按钮10->isEnabled(), gateway);
        QCOMPARE(ui->选择框2->isEnabled(), gateway);
        QCOMPARE(ui->编辑框5->toPlainText().contains(QStringLiteral("[sms]")), !gateway);
        ui->选择框1->setChecked(true);
        ui->编辑框1->setText(QStringLiteral("demo"));
        ui->编辑框2->setText(QStringLiteral("demo1234"));
        ui->超级按钮1->click();
        if (gateway) {
            QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("请先获取手机验证码")});
            QCOMPARE(m_kit.sim.RequestLog("/otn/").size(), std::size_t{0});
            return;
        }
        QCOMPARE(ui->超级按钮10->text(), QStringLiteral("短信未开启"));
        QCOMPARE(ui->编辑框6->placeholderText(), QStringLiteral("短信未开启"));
        QCOMPARE(ui->编辑框6->toolTip(), TextMessagesOffText());
        QVERIFY(TextMessagesOffText().contains(QStringLiteral("TA_SMS_ORIGIN")));
        QSignalSpy loggedIn(&program.login(), &LoginController::loggedIn);
        if (today) {
            QTRY_VERIFY_WITH_TIMEOUT(program.login().qr().State() == QrLoginPanel::QrState::Waiting,
                                     20000);
            m_kit.sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
            m_kit.sim.Control("POST", "/sim/qr/confirm", "{}");
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!ui->图片框1->picture().isNull() && ui->超级按钮3->isEnabled(),
                                     20000);
            const auto cells = Cells(ui);
            for (int tile : m_kit.CaptchaTiles())
                QTest::mouseClick(cells[static_cast<std::size_t>(tile - 1)], Qt::LeftButton);
            ui->超级按钮3->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        QVERIFY2(m_kit.boxes.isEmpty(), qPrintable(m_kit.boxes.join(u'|')));
        QVERIFY(m_kit.sim.SmsInbox().empty());
    }

    // The site holds the picture 4 s: one request on the wire at a time, the panel says it is
    // loading, nothing can be marked or answered meanwhile, and the answer sent is for the
    // picture shown.
    void slowPictureOneRequestAtATime() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QVERIFY(m_kit.sim.InjectFault({{"path", kPicture}, {"count", 2}, {"delayMs", 4000}}));
        FillForm();
        // A quick double click on 登录12306.
        QTest::mouseClick(ui->超级按钮1, Qt::LeftButton);
        QTest::mouseDClick(ui->超级按钮1, Qt::LeftButton);
        QVERIFY(m_login->captcha().PictureInFlight());
        QVERIFY(ui->图片框1->picture().isNull());
        QCOMPARE(ui->图片框1->emptyText(), CaptchaPanel::LoadingText());
        // The pause ends long before the picture comes: both buttons still wait for it.
        QTest::qWait(500);
        QVERIFY(!m_login->captcha().Pausing());
        QVERIFY(!ui->超级按钮2->isEnabled());
        QVERIFY(!ui->超级按钮3->isEnabled());
        m_login->captcha().onRefreshClicked();
        QTest::mouseClick(Cells(ui)[2], Qt::LeftButton);
        QCOMPARE(Cells(ui)[2]->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!ui->图片框1->picture().isNull(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮2->isEnabled(), 20000);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kPicture), 1);

        // A refresh with the site slow again: a second refresh meanwhile sends nothing.
        ui->超级按钮2->click();
        QTest::qWait(500);
        QVERIFY(!ui->超级按钮2->isEnabled());
        m_login->captcha().onRefreshClicked();
        m_login->captcha().onConfirmClicked();
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮3->isEnabled(), 20000);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kPicture), 2);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kCheck), 0);

        // The tiles of the picture on screen are the right answer.
        Pick(m_kit.CaptchaTiles());
        ui->超级按钮3->click();
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        QVERIFY2(m_kit.boxes.isEmpty(), qPrintable(m_kit.boxes.join(u'|')));
    }

    void closeActionAndEscapeReturnToTheAccountFields() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        m_kit.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_kit.window.get()));
        ShowPicture();
        QTest::mouseClick(Cells(ui)[1], Qt::LeftButton);
        QTest::keyClick(m_kit.window.get(), Qt::Key_Escape);
        QVERIFY(ui->外形框1->isHidden());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->编辑框1));
        QCOMPARE(m_login->captcha().CaptchaAnswer(), QString());

        // Open again: a new picture; the close button shuts it as well.
        ui->超级按钮1->click();
        QVERIFY(!ui->外形框1->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮3->isEnabled(), 20000);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kPicture), 2);
        QVERIFY(ui->验证码关闭按钮->isVisible());
        QTest::mouseClick(ui->验证码关闭按钮, Qt::LeftButton);
        QVERIFY(ui->外形框1->isHidden());
        // Escape with the panel shut does nothing to it.
        QTest::keyClick(m_kit.window.get(), Qt::Key_Escape);
        QVERIFY(ui->外形框1->isHidden());
        QVERIFY(m_requests.isEmpty());
    }

    // Qt tells the main Return key from the keypad's Enter, so each gets its turn. The first
    // press, without the agreement, shows that the key runs the same checks as the button.
    void enterInThePasswordFieldLogsIn() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        FillForm();
        ui->选择框1->setChecked(false);
        QTest::keyClick(ui->编辑框2, Qt::Key_Return);
        QCOMPARE(Texts(), QStringList{QStringLiteral("请先同意用户协议再登录。")});
        QVERIFY(ui->外形框1->isHidden());
        m_requests.clear();
        ui->选择框1->setChecked(true);
        QTest::keyClick(ui->编辑框2, Qt::Key_Enter);
        QVERIFY(m_requests.isEmpty());
        QVERIFY(!ui->外形框1->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!ui->图片框1->picture().isNull(), 20000);
    }

    // No login controller is made here: the order under test belongs to the form alone.
    void tabGoesThroughTheLoginFieldsInOrder() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        m_kit.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_kit.window.get()));
        ui->编辑框6->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->编辑框6));
        const QList<QWidget*> expected = {ui->编辑框7, ui->编辑框1, ui->编辑框2, ui->选择框1,
                                          ui->超级按钮1};
        QList<QWidget*> visited;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Each Tab goes to whatever has the focus at that moment. The stops are collected and
            // compared at the end, so a failure concerns the whole path, not one step.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(QApplication::focusWidget());
        }
        QCOMPARE(visited, expected);
    }

    // A picture made to be something else (text chunks that inflate to gigabytes) is refused
    // with its reason in the log, and 刷新验证码 brings a real one.
    void pictureBombRefusedAndANewOneOffered() {
        MakeController();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        const QByteArray png = guitest::PngTextBomb(QSize(293, 190));
        QVERIFY(m_kit.sim.InjectFault(
            {{"path", kPicture}, {"bodyBase64", png.toBase64().toStdString()}}));
        FillForm();
        ui->超级按钮1->click();
        QTRY_COMPARE_WITH_TIMEOUT(ui->图片框1->emptyText(),
                                  QStringLiteral("验证码没有取到，请刷新"), 20000);
        QVERIFY(ui->图片框1->picture().isNull());
        QVERIFY2(ui->编辑框5->toPlainText().contains(QStringLiteral("非图像数据")),
                 qPrintable(ui->编辑框5->toPlainText()));
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮2->isEnabled(), 20000);
        ui->超级按钮2->click();
        QTRY_VERIFY_WITH_TIMEOUT(!ui->图片框1->picture().isNull(), 20000);
        QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog("/otn/"), kPicture), 2);
    }

private:
    // Long enough for the pause to be seen as a disabled button, short enough not to slow the
    // tests.
    static constexpr std::chrono::milliseconds kShort{100};

    // The captcha road, as for a site of 2018 (tst_todaylogin asks the site which one it is).
    void MakeController(LoginPauses pauses = {.afterShow = kShort, .afterRefresh = kShort}) {
        m_login = std::make_unique<LoginController>(*m_kit.window, *m_kit.client, pauses,
                                                    ProtocolSetting::Y2018);
    }

    // Puts the form in the state that passes all the checks of loginChecksInOrder, so a click on
    // the login button goes straight on to the captcha.
    void FillForm() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->选择框1->setChecked(true);
        m_kit.window->NoteCodeSent();
        ui->编辑框7->setText(ui->验证码编辑框->text());
        ui->编辑框1->setText(QStringLiteral("demo"));
        ui->编辑框2->setText(QStringLiteral("demo1234"));
    }

    // Waits for the picture first and then for the confirm button, which stays disabled until the
    // pause is over. After this a test can pick tiles and confirm at once.
    void ShowPicture() {
        FillForm();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->超级按钮1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!ui->图片框1->picture().isNull(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮3->isEnabled(), 20000);
    }

    // Tiles count from 1 and cells from 0, so tile 3 clicks cells[2]. The clicks toggle, so no
    // cell may be marked beforehand.
    void Pick(const std::set<int>& tiles) {
        const auto cells = Cells(m_kit.window->ui());
        for (int tile : tiles)
            QTest::mouseClick(cells[static_cast<std::size_t>(tile - 1)], Qt::LeftButton);
    }

    // Just the texts of the recorded boxes, in order, so that a test can compare the whole list
    // and would notice an extra box.
    QStringList Texts() const {
        QStringList texts;
        for (const auto& request : m_requests)
            texts.push_back(request.text);
        return texts;
    }

    // Declared before the login controller, which is therefore destroyed first.
    guitest::SiteWindowKit m_kit;
    std::unique_ptr<LoginController> m_login;
    QList<MessageBoxRequest> m_requests;
};

QTEST_MAIN(LoginPanelTest)
#include "tst_loginpanel.moc"
