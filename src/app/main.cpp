// Start: command line, settings and program-wide state, then the main window and its loop.
// Only the task list is written at exit (to the state folder); the settings stay read-only.

#include "app/Clock.h"
#include "app/CommandLine.h"
#include "app/GrabController.h"
#include "app/LoginController.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/OrderPagesController.h"
#include "app/Program.h"
#include "app/QueryController.h"
#include "app/Screenshot.h"
#include "app/Skin.h"
#include "app/StationPickerController.h"
#include "app/SuccessNotice.h"
#include "app/TaskListKeeper.h"
#include "app/TaskStore.h"
#include "ui/FormSetup.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

void Print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ticket-assistant"));
    QApplication::setApplicationVersion(QStringLiteral(TA_VERSION));
    ta::InitUiResources();
    ta::InstallFontFallbacks();

    const ta::CommandLine line = ta::ParseCommandLine(QApplication::arguments());
    if (!line.error.isEmpty()) {
        Print(stderr, QStringLiteral("ticket-assistant: %1\n\n").arg(line.error) + ta::HelpText());
        return 2;
    }
    if (line.help) {
        Print(stdout, ta::HelpText());
        return 0;
    }
    if (line.version) {
        Print(stdout, ta::VersionText());
        return 0;
    }
    if (line.screenshotDir) {
        const QString error = ta::RenderScreenshots(*line.screenshotDir);
        if (!error.isEmpty()) {
            Print(stderr, QStringLiteral("ticket-assistant: %1\n").arg(error));
            return 1;
        }
        return 0;
    }

    // Program-wide state first; the settings never leave this process in the clear.
    std::optional<std::string> configPath;
    if (line.configPath)
        configPath = QFile::encodeName(*line.configPath).toStdString();
    ta::SettingsResult loaded = ta::LoadSettings(configPath);
    if (!loaded.error.empty()) {
        const QString error = QString::fromStdString(loaded.error);
        Print(stderr, QStringLiteral("ticket-assistant: %1\n").arg(error));
        // Offscreen there is nobody to close a box: the standard error line is the message.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            ta::MessageBox::Show(nullptr, error, ta::MessageBox::DefaultTitle(),
                                 QMessageBox::Critical);
        return 1;
    }
    auto program = std::make_unique<ta::Program>(std::move(loaded.settings));
    ta::MapSkinLibrary();

    ta::SystemClock clock;
    int status = 0;
    {
        ta::MainWindow window(clock);
        ta::OrderPagesController orders(window, program->client);
        ta::SuccessNotice notice(window);
        ta::GrabController grab(window, program->client, program->settings);
        ta::QueryController query(window, program->client);
        ta::LoginController login(window, program->client);
        ta::StationPickerController stations(window, program->client);
        // A lost login opens the login panel; a new login lets the waiting workers order again.
        grab.SetLoginLostHandler([&login] { login.onLoginLost(); });
        QObject::connect(&login, &ta::LoginController::loggedIn, &grab,
                         [&grab] { grab.onLoggedIn(); });
        grab.SetOrderPlacedHandler([&orders, &notice](const ta::GrabRequest& request) {
            orders.onOrderPlaced();
            notice.Show(request);
        });
        const ta::TaskStore tasks(ta::TaskStore::DefaultFolder(), clock);
        ta::TaskListKeeper keeper(window, tasks);
        window.show();
        keeper.OfferRestore();
        status = QApplication::exec();
    }
    // Workers stop within a fraction of a second when asked; should one still hang in a request,
    // the process ends shortly all the same: the task list was saved when the window closed.
    std::thread([status] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::_Exit(status);
    }).detach();
    program.reset();
    return status;
}
