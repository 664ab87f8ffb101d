// Start: command line, settings and program-wide state, then the main window and its loop.
// Only the task list is written at exit (to the state folder); the settings stay read-only.

#include "app/notify/TestNotify.h"
#include "app/shell/AgreementMemory.h"
#include "app/shell/ChineseLocale.h"
#include "app/shell/Clock.h"
#include "app/shell/CommandLine.h"
#include "app/shell/MessageBox.h"
#include "app/shell/PracticeSite.h"
#include "app/shell/Program.h"
#include "app/shell/ProgramWindow.h"
#include "app/shell/Screenshot.h"
#include "app/shell/SelfCheck.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/Skin.h"
#include "app/tasks/TaskListKeeper.h"
#include "app/tasks/TaskStore.h"
#include "booking/StationListFile.h"
#include "config/ProgramFiles.h"
#include "ui/FormSetup.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// A core file would hold the gateway password and the session: none is written, and the
// process cannot be attached to or read through /proc by others of its user.
void SwitchOffCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void Print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// A start that cannot go on: one line on standard error, and a box where someone can close it.
int StartFailed(const QString& error) {
    Print(stderr, QStringLiteral("ticket-assistant: %1\n").arg(error));
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        ta::MessageBox::Show(nullptr, error, ta::MessageBox::DefaultTitle(), QMessageBox::Critical);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    SwitchOffCoreDumps();
    // --help and --version answer before the window system is asked for, so that they work
    // without a display.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    if (const ta::CommandLine early = ta::ParseCommandLine(rawArguments);
        early.error.isEmpty() && (early.help || early.version)) {
        Print(stdout, early.help ? ta::HelpText() : ta::VersionText());
        return 0;
    }

    QApplication app(argc, argv);
    // The windows' class, as the menu entry's StartupWMClass names it.
    QApplication::setApplicationName(QStringLiteral("ticket-assistant"));
    QApplication::setApplicationVersion(QStringLiteral(TA_VERSION));
#ifdef TA_APP_ID
    QGuiApplication::setDesktopFileName(QStringLiteral(TA_APP_ID));
#endif
    ta::InitUiResources();
    ta::InstallFontFallbacks();
    ta::InstallChineseLocale(app);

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
    if (!loaded.error.empty())
        return StartFailed(QString::fromStdString(loaded.error));
    for (const std::string& warning : loaded.warnings)
        Print(stderr,
              QStringLiteral("ticket-assistant: %1\n").arg(QString::fromStdString(warning)));
    const std::string programDir = ta::ProgramDirectory();
    // Practice mode: the practice site plays the booking site, the gateway and the push services.
    ta::PracticeSite practice;
    const auto startPractice = [&]() -> QString {
        if (!line.practice)
            return {};
        if (QString error = practice.Start(ta::PracticeSiteCandidates(programDir), line.today);
            !error.isEmpty())
            return error;
        practice.Apply(loaded.settings);
        return {};
    };
    if (line.testNotify) {
        // Beside a running program too: it takes no lock and opens no window.
        if (const QString error = startPractice(); !error.isEmpty())
            return StartFailed(error);
        return ta::RunTestNotify(loaded.settings, stdout);
    }
    ta::StationListLoad stations = ta::LoadStationList(ta::StationListCandidates(programDir));
    if (!stations.error.empty())
        return StartFailed(QString::fromStdString(stations.error));
    // A rehearsal keeps its tasks apart from the real ones.
    const QString stateFolder =
        line.practice ? ta::TaskStore::PracticeFolder() : ta::TaskStore::DefaultFolder();
    // One program per user: a second one would write over the first one's task file.
    ta::SingleInstance instance(stateFolder);
    switch (instance.Take()) {
    case ta::SingleInstance::Claim::First:
        break;
    case ta::SingleInstance::Claim::AlreadyRunning: {
        instance.AskFirstToShow();
        const QString text = ta::SingleInstance::AlreadyRunningText();
        Print(stderr, QStringLiteral("ticket-assistant: %1\n").arg(text));
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            ta::MessageBox::Show(nullptr, text);
        return 1;
    }
    case ta::SingleInstance::Claim::Unchecked:
        Print(stderr, QStringLiteral("ticket-assistant: cannot lock the state folder %1 (%2); "
                                     "another running program would not be noticed\n")
                          .arg(stateFolder, instance.Problem()));
        break;
    }
    if (const QString error = startPractice(); !error.isEmpty())
        return StartFailed(error);
    auto program =
        std::make_unique<ta::Program>(std::move(loaded.settings), std::move(stations.table));
    ta::MapSkinLibrary();

    ta::SystemClock clock;
    int status = 0;
    {
        ta::ProgramWindow shown(clock, program->client, program->settings);
        const ta::TaskStore tasks(stateFolder, clock);
        ta::TaskListKeeper keeper(shown.window(), tasks);
        const ta::AgreementMemory agreement(shown.window(), stateFolder);
        for (const std::string& warning : loaded.warnings)
            shown.window().AppendLog(QString::fromStdString(warning) + QStringLiteral("\r\n"));
        // Closing while tasks run asks first; Yes stops them and their outcomes are saved.
        keeper.SetCloseGuard([&shown] { return shown.grab().ConfirmClose(); });
        instance.OnShowAsked([&shown] {
            ta::MainWindow& window = shown.window();
            window.showNormal();
            window.raise();
            window.activateWindow();
        });
        shown.window().show();
        keeper.OfferRestore();
        ta::SelfCheck check(shown.window(), QString::fromStdString(stations.path),
                            QString::fromStdString(program->settings.bookingOrigin));
        if (line.selfCheck)
            check.Start();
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
