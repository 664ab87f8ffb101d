#pragma once
// What a window test against the simulator needs: the simulator on a free port, a cookie jar and
// a booking client on it, the settings of its SMS gateway, a set clock, the main window, and
// every message box recorded (answered with OK unless the test says otherwise).

#include <QMessageBox>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string>

#include "SimServer.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "ui/FormSetup.h"

namespace guitest {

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

    ta::test::SimServer sim;
    ta::CookieJar jar;
    std::unique_ptr<ta::BookingClient> client;
    ta::Settings settings;
    ta::FixedClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0))};
    std::unique_ptr<ta::MainWindow> window;
    QStringList boxes;                                   // texts of the boxes shown, in order
    QMessageBox::StandardButton answer = QMessageBox::Ok; // what every box answers
};

} // namespace guitest
