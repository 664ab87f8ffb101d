#pragma once
// What a window test against the simulator needs: the simulator on a free port, a cookie jar and
// a booking client on it, the settings of its SMS gateway, a set clock, the main window, and
// every message box recorded (answered with OK unless the test says otherwise).

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <array>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SimServer.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "ui/FormSetup.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

namespace guitest {

// How many requests of the practice site's request log went to `path`.
inline int RequestCount(const nlohmann::json& log, const std::string& path) {
    int count = 0;
    for (const auto& request : log)
        count += request["path"] == path ? 1 : 0;
    return count;
}

// The log without the line on the site's clock ("本机时钟…"): it comes once the site's time is
// known closely enough, which depends on the timing of the answers.
inline QString LogWithoutClockLine(QString log) {
    log.remove(QRegularExpression(QStringLiteral("^本机时钟[^\\n]*\\n"),
                                  QRegularExpression::MultilineOption));
    return log;
}

// Today's login of the demo account by QR code straight through `client`, the phone played
// through the site's control API, as the login panel leaves it; then the account's passengers
// are loaded, as the panel loads them. The document number the list gives the first passenger
// (masked), or empty when the site did not take the login.
inline std::string LogInByQr(ta::BookingClient& client, ta::test::SimServer& sim) {
    client.SetProtocol(ta::SiteProtocol::Today);
    client.StartPassportLogin();
    const ta::QrCodeAnswer qr = client.CreateQrCode();
    sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
    sim.Control("POST", "/sim/qr/confirm", "{}");
    std::vector<ta::PassengerRecord> passengers;
    if (client.CheckQrCode(qr.uuid).state != ta::QrCodeState::Confirmed ||
        !client.FinishPassportLogin().Done() || !client.LoadPassengers(passengers).ok ||
        passengers.empty())
        return {};
    return passengers[0].passenger_id_no;
}

class SiteWindowKit {
public:
    explicit SiteWindowKit(std::vector<std::string> simArgs = {}) : sim(std::move(simArgs)) {
        ta::InitUiResources();
        ta::InstallFontFallbacks();
    }
    ~SiteWindowKit() { Close(); }

    // A fresh window and client on `scenario`; with `loggedIn` the cookie jar holds a login
    // made over plain HTTP, as if the login panel had done it. False when the simulator failed.
    bool Open(const nlohmann::json& scenario, bool loggedIn) {
        Close();
        if (!sim.Ok() || !sim.LoadScenario(scenario))
            return false;
        sim.Control("POST", "/sim/sms/clear");
        sim.ClearLog();
        jar.Set(loggedIn ? ta::test::LoginCookies(sim) : std::string());
        if (loggedIn && jar.Snapshot().empty())
            return false;
        client = std::make_unique<ta::BookingClient>(sim.Origin(), ta::HttpSession(jar));
        client->SetOrderPollInterval(std::chrono::milliseconds(20));
        settings = ta::Settings{};
        // The tests' short grab pauses are not the program's: no budget stretches them.
        settings.maxQueriesPerSecond = 0;
        settings.bookingOrigin = sim.Origin();
        settings.smsOrigin = sim.Origin();
        settings.smsAccount = "smsdemo";
        settings.smsPassword = "smsdemo123";
        boxes.clear();
        ta::MessageBox::SetResponder([this](const ta::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return answer;
        });
        window = std::make_unique<ta::MainWindow>(clock);
        return true;
    }

    // Controllers made by the test go first: reset them before calling this (or let the kit's
    // destructor run after them).
    void Close() {
        window.reset();
        client.reset();
        ta::MessageBox::SetResponder({});
    }

    // The tiles (1 … 8) the captcha picture shown last asks for; empty when none was shown.
    std::set<int> CaptchaTiles() {
        const auto answer =
            nlohmann::json::parse(sim.Control("GET", "/sim/captcha/answer"), nullptr, false);
        std::set<int> tiles;
        if (answer.is_object() && answer.contains("tiles"))
            for (const auto& tile : answer["tiles"])
                tiles.insert(tile.get<int>());
        return tiles;
    }

    // Through the login panel with the window's controllers attached: agreement, phone code (as
    // sent),
    // account and password typed, 登录12306, the tiles the picture asks for, 确认登录. False
    // when the picture never became ready; the login's own outcome is the caller's to wait for.
    bool LogInThroughPanel(const QString& account, const QString& password) {
        Ui::MainWindowForm* ui = window->ui();
        ui->选择框1->setChecked(true);
        // As if the gateway had taken the code (the login panel's test sends it for real).
        window->NoteCodeSent();
        ui->编辑框7->setText(ui->验证码编辑框->text());
        ui->编辑框1->setText(account);
        ui->编辑框2->setText(password);
        ui->超级按钮1->click();
        if (!QTest::qWaitFor(
                [ui] { return !ui->图片框1->picture().isNull() && ui->超级按钮3->isEnabled(); },
                20000))
            return false;
        const std::array<QLabel*, 8> cells = {ui->透明标签7,  ui->透明标签8,  ui->透明标签9,
                                              ui->透明标签10, ui->透明标签11, ui->透明标签12,
                                              ui->透明标签13, ui->透明标签14};
        const std::set<int> tiles = CaptchaTiles();
        for (int tile : tiles)
            QTest::mouseClick(cells[static_cast<std::size_t>(tile - 1)], Qt::LeftButton);
        ui->超级按钮3->click();
        return !tiles.empty();
    }

    ta::test::SimServer sim;
    ta::CookieJar jar;
    std::unique_ptr<ta::BookingClient> client;
    ta::Settings settings;
    ta::FixedClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0))};
    std::unique_ptr<ta::MainWindow> window;
    QStringList boxes;                                    // texts of the boxes shown, in order
    QMessageBox::StandardButton answer = QMessageBox::Ok; // what every box answers
};

} // namespace guitest
