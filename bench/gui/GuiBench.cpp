// Window reactions on the real widgets (offscreen unless a display is asked for):
// - StationKeystroke: "b" typed, then the timed keystroke "j" in 编辑框3: search, refill of
// 组合框1,
//   list opened. Target: under 2 ms.
// - LoginEventLoopGap: the longest wait of a 1 ms timer while a login is on the wire and the site
//   holds checkRandCodeAnsyn for 3 s. Target: under 50 ms.
// Run: bench_gui --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>

#include "SimServer.h"
#include "app/login/LoginController.h"
#include "app/login/StationPickerController.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "ui/FormSetup.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

namespace ta {
namespace {

// Measures how long the real window keeps its user waiting, once for a keystroke in a station box
// and once for the event loop during a slow login. The keystroke is sent straight to the widget
// and timed by hand. The login is driven through the form's own widgets against the simulator,
// while a fast timer records the longest gap between its ticks. Windows get a fixed clock, so the
// date and time they are given do not vary between runs.
FixedClock& BenchClock() {
    static FixedClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0))};
    return clock;
}

// Runs the event loop until `done` holds or `timeoutMs` passed; false on time-out.
template <typename Done> bool WaitFor(Done done, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Checked between rounds of event handling, so one long handler can carry the wait past
        // the limit.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void StationKeystroke(benchmark::State& state) {
    CookieJar jar;
    BookingClient client("http://127.0.0.1:9", HttpSession(jar));
    MainWindow window(BenchClock());
    StationPickerController pickers(window, client);
    window.show();
    QLineEdit* edit = window.ui()->编辑框3;
    QComboBox* list = window.ui()->组合框1;
    edit->setFocus();
    for (auto _ : state) {
        // Closes the list left open by the previous round, so that each timed keystroke has to
        // open it again.
        list->hidePopup();
        // With signals blocked, setting the text back to one letter starts no search; only the
        // timed key does.
        edit->blockSignals(true);
        edit->setText(QStringLiteral("b"));
        edit->blockSignals(false);
        const auto start = std::chrono::steady_clock::now();
        // keyClick delivers the key before it returns, so whatever the widget's slots do directly
        // falls inside the measured span.
        QTest::keyClick(edit, Qt::Key_J);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["candidates"] = list->count();
    state.counters["listOpen"] = list->view()->isVisible() ? 1 : 0;
    list->hidePopup();
}
BENCHMARK(StationKeystroke)->UseManualTime()->Unit(benchmark::kMicrosecond);

void LoginEventLoopGap(benchmark::State& state) {
    test::SimServer sim;
    if (!sim.Ok() || !sim.LoadScenario(test::MinimalScenario())) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    // Answers message boxes with OK, as there is nobody to close one during the run.
    MessageBox::SetResponder([](const MessageBoxRequest&) { return QMessageBox::Ok; });
    double worstMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.LoadScenario(test::MinimalScenario());
        CookieJar jar;
        BookingClient client(sim.Origin(), HttpSession(jar));
        auto window = std::make_unique<MainWindow>(BenchClock());
        // Held by pointer so that it can be destroyed before the window it refers to, as is done
        // at the end of the iteration.
        auto login = std::make_unique<LoginController>(
            *window, client,
            LoginPauses{.afterShow = std::chrono::milliseconds(10),
                        .afterRefresh = std::chrono::milliseconds(10)},
            ProtocolSetting::Y2018);
        window->show();
        Ui::MainWindowForm* ui = window->ui();
        ui->选择框1->setChecked(true);
        ui->编辑框7->setText(ui->验证码编辑框->text());
        ui->编辑框1->setText(QStringLiteral("demo"));
        ui->编辑框2->setText(QStringLiteral("demo1234"));
        ui->超级按钮1->click();
        // The login button becoming enabled is taken as the sign that the picture has arrived.
        if (!WaitFor([&] { return ui->超级按钮3->isEnabled(); })) {
            state.SkipWithError("no captcha picture");
            break;
        }
        const auto answer = nlohmann::json::parse(sim.Control("GET", "/sim/captcha/answer"));
        const std::array<QLabel*, 8> cells = {ui->透明标签7,  ui->透明标签8,  ui->透明标签9,
                                              ui->透明标签10, ui->透明标签11, ui->透明标签12,
                                              ui->透明标签13, ui->透明标签14};
        // Tile numbers start at 1 and the array at 0: tile 1 is 透明标签7 and tile 8 is 透明标签14.
        for (const auto& tile : answer["tiles"])
            QTest::mouseClick(cells[tile.get<std::size_t>() - 1], Qt::LeftButton);
        // One held answer is enough: if the window's thread waited for it, the gap would come out
        // near 3000 ms.
        sim.InjectFault(
            {{"path", "/otn/passcodeNew/checkRandCodeAnsyn"}, {"count", 1}, {"delayMs", 3000}});
        bool loggedIn = false;
        QEventLoop loop;
        QObject::connect(login.get(), &LoginController::loggedIn, &loop, [&] {
            loggedIn = true;
            loop.quit();
        });
        // Ends the loop if loggedIn does not arrive within 30 s; the flag stays false and the run
        // is reported as failed.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);

        // A 1 ms timer: every turn of the loop it is late by is a turn the window did not take.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 worst = 0;
        QTimer tick;
        // Coarse timers are allowed to drift, and that drift would be counted as a gap.
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        state.ResumeTiming();

        // The clock starts just before the timer and last is 0, so the first gap counts from here
        // and includes the click.
        clock.start();
        tick.start(1);
        ui->超级按钮3->click();
        loop.exec(); // the window's own loop, as in the program
        tick.stop();

        state.PauseTiming();
        if (!loggedIn) {
            state.SkipWithError("the login did not finish");
            break;
        }
        // Nanoseconds to milliseconds, less the timer's own 1 ms: a longest gap of 4500000 ns
        // counts as 3.5 ms.
        worstMs = std::max(worstMs, static_cast<double>(worst) / 1e6 - 1.0);
        login.reset();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["maxGapMs"] = worstMs;
    // Removes the automatic answer, which would otherwise stay in force after this benchmark.
    MessageBox::SetResponder({});
}
BENCHMARK(LoginEventLoopGap)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ta

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor chooses the platform; a value set by the
    // user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ta::InitUiResources();
    ta::InstallFontFallbacks();
    // Takes the benchmark options out of argv after QApplication has removed Qt's own; whatever is
    // left is unknown and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
