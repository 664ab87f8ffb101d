// The window under load: the program's main window with its controllers wired as at start, and
// grab workers polling trains that never show seats at the real pauses, with one log line written
// for every report the engine posts to the window (each attempt posts one). A 1 ms timer on the
// window's thread records how late each tick comes; the longest lateness is the longest stall.
// Then Stop, more task rows, Start again: the resident memory of the program with that many rows
// running. The simulator is its own process and not counted.
// Run: bench_gui_load [--seconds 60] [--workers 20] [--rows 50]   (offscreen unless
// QT_QPA_PLATFORM says otherwise). Exit status 0 when the stall stays under 50 ms and the memory
// under 80 MB.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "DemoTask.h"
#include "SimServer.h"
#include "app/grab/GrabController.h"
#include "app/grab/SuccessNotice.h"
#include "app/login/LoginController.h"
#include "app/login/StationPickerController.h"
#include "app/orders/OrderPagesController.h"
#include "app/query/QueryController.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/shell/Program.h"
#include "app/tasks/TaskItems.h"
#include "app/tasks/TaskListKeeper.h"
#include "app/tasks/TaskStore.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

namespace {

constexpr double kStallTargetMs = 50;
constexpr double kMemoryTargetMb = 80;

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Lateness of a 1 ms timer on the window's thread: every tick's delay beyond the interval.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs();
            // A tick may come a little early; only lateness counts.
            const double late =
                std::max(0.0, static_cast<double>(now - m_lastNs - 1'000'000) / 1e6);
            const double worked = static_cast<double>(cpu - m_lastCpuNs) / 1e6;
            m_lateMs.push_back(late);
            if (late > m_worstLateMs) {
                m_worstLateMs = late;
                m_workedInWorstMs = worked;
            }
            m_worstWorkMs = std::max(m_worstWorkMs, worked);
            m_lastNs = now;
            m_lastCpuNs = cpu;
        });
        m_clock.start();
        m_timer.start();
    }
    void Reset() {
        m_lastNs = m_clock.nsecsElapsed();
        m_lastCpuNs = ThreadCpuNs();
        m_lateMs.clear();
        m_worstLateMs = m_workedInWorstMs = m_worstWorkMs = 0;
    }
    // Worst, 99.9th percentile and the count of ticks later than `overMs`.
    void Print(const char* what, double overMs) {
        std::vector<double> late = m_lateMs;
        if (late.empty())
            late.push_back(0);
        std::sort(late.begin(), late.end());
        const auto at = [&](double q) {
            return late[std::min(late.size() - 1, static_cast<std::size_t>(q * late.size()))];
        };
        const auto over = late.end() - std::upper_bound(late.begin(), late.end(), overMs);
        std::printf("  %-44s worst %7.2f ms  p99.9 %6.2f ms  median %5.2f ms  %td of %zu ticks "
                    "> %.0f ms\n",
                    what, late.back(), at(0.999), at(0.5), over, late.size(), overMs);
        // On a busy machine a late tick is often the thread waiting for a core, not working.
        std::printf("  %-44s %.2f ms of it on the CPU; most work between two ticks %.2f ms\n", "",
                    m_workedInWorstMs, m_worstWorkMs);
    }
    double WorstMs() const {
        return m_lateMs.empty() ? 0 : *std::max_element(m_lateMs.begin(), m_lateMs.end());
    }

private:
    static qint64 ThreadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastCpuNs = 0;
    std::vector<double> m_lateMs;
    double m_worstLateMs = 0;
    double m_workedInWorstMs = 0;
    double m_worstWorkMs = 0;
};

// Runs the event loop, sleeping between events as the window's own loop does.
void RunFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

template <typename Done> bool RunUntil(Done done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// Writes one log line for every report the grab engine posts to the window (a verbose log).
class LogEveryReport : public QObject {
public:
    explicit LogEveryReport(ta::MainWindow& window) : m_window(window) {}
    long Lines() const { return m_lines; }
    // The longest single append and the time all appends took, since the last call.
    std::pair<double, double> TakeAppendTimes() {
        const std::pair<double, double> times{m_worstAppendMs, m_appendMs};
        m_worstAppendMs = m_appendMs = 0;
        return times;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) {
            ++m_lines;
            m_took.start();
            m_window.AppendLog(
                QStringLiteral("第%1次查询：所选席别暂无余票，继续抢票中……\r\n").arg(m_lines));
            const double ms = static_cast<double>(m_took.nsecsElapsed()) / 1e6;
            m_worstAppendMs = std::max(m_worstAppendMs, ms);
            m_appendMs += ms;
        }
        return false;
    }

private:
    ta::MainWindow& m_window;
    long m_lines = 0;
    QElapsedTimer m_took;
    double m_worstAppendMs = 0;
    double m_appendMs = 0;
};

nlohmann::json Scenario(int trains) {
    nlohmann::json scenario = ta::test::MinimalScenario();
    scenario["trains"] = nlohmann::json::array();
    for (int i = 1; i <= trains; ++i)
        scenario["trains"].push_back({{"code", "G" + std::to_string(i)},
                                      {"from", "VNP"},
                                      {"to", "AOH"},
                                      {"seats", {{"O", 0}, {"M", 0}}}});
    return scenario;
}

std::vector<ta::TaskRecord> Rows(int from, int to) {
    std::vector<ta::TaskRecord> rows;
    for (int i = from; i <= to; ++i) {
        rows.push_back(ta::TaskRecord{
            ta::test::DemoRow("G" + std::to_string(i), ta::test::Today(3), {"二等座", "一等座"}),
            ta::TaskState{}});
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 60, workers = 20, rows = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--seconds")
            seconds = value;
        else if (flag == "--workers")
            workers = value;
        else if (flag == "--rows")
            rows = value;
    }
    if (argc % 2 == 0 || seconds < 1 || workers < 1 || rows < workers) {
        std::fprintf(stderr, "usage: bench_gui_load [--seconds N] [--workers N] [--rows N]\n");
        return 2;
    }
    QApplication app(argc, argv);
    ta::InitUiResources();
    ta::InstallFontFallbacks();
    const double startMb = ResidentMb();

    ta::test::SimServer sim({"--quiet", "--log-limit", "0"});
    if (!sim.Ok() || !sim.LoadScenario(Scenario(rows))) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    // The program as at start, on the simulator and already logged in.
    ta::Settings settings;
    settings.bookingOrigin = sim.Origin();
    settings.smsOrigin = sim.Origin();
    settings.smsAccount = "smsdemo";
    settings.smsPassword = "smsdemo123";
    ta::Program program(settings);
    program.cookies.Set(ta::test::LoginCookies(sim));
    QStringList boxes;
    ta::MessageBox::SetResponder([&boxes](const ta::MessageBoxRequest& request) {
        boxes.push_back(request.text);
        return QMessageBox::Ok;
    });
    QTemporaryDir stateFolder;
    ta::SystemClock clock;
    ta::MainWindow window(clock);
    ta::OrderPagesController orders(window, program.client);
    ta::SuccessNotice notice(window);
    ta::GrabController grab(window, program.client, program.settings);
    ta::QueryController query(window, program.client);
    ta::LoginController login(window, program.client);
    ta::StationPickerController stations(window, program.client);
    grab.SetOrderPlacedHandler([&orders, &notice](const ta::GrabRequest& request) {
        orders.onOrderPlaced();
        notice.Show(request);
    });
    const ta::TaskStore tasks(stateFolder.path(), clock);
    ta::TaskListKeeper keeper(window, tasks);
    window.show();
    keeper.OfferRestore();
    LogEveryReport verbose(window);
    grab.installEventFilter(&verbose);
    Ui::MainWindowForm* ui = window.ui();

    StallMeter meter;
    RunFor(500); // first paint
    const double windowMb = ResidentMb();
    meter.Reset();
    RunFor(5000);
    std::printf("window under load: %d workers for %d s, then %d task rows (platform %s)\n",
                workers, seconds, rows, qPrintable(QGuiApplication::platformName()));
    meter.Print("idle window, 5 s (the machine's own noise)", kStallTargetMs);

    ta::AppendTasks(*ui->超级列表框2, Rows(1, workers));
    ui->超级按钮5->click();
    if (!RunUntil([&] { return grab.Loop().ActiveWorkers() == workers; }, 30000)) {
        std::fprintf(stderr, "workers did not start\n");
        return 1;
    }
    meter.Reset();
    verbose.TakeAppendTimes();
    const long linesBefore = verbose.Lines();
    RunFor(seconds * 1000);
    const double worst = meter.WorstMs();
    const long lines = verbose.Lines() - linesBefore;
    meter.Print("with the workers running (longest stall)", kStallTargetMs);
    const auto [worstAppend, allAppends] = verbose.TakeAppendTimes();
    std::printf("  log lines written: %ld (%.1f a second), the log holds %d lines; longest append "
                "%.2f ms, all appends %.0f ms\n",
                lines, static_cast<double>(lines) / seconds, ui->编辑框5->blockCount(), worstAppend,
                allAppends);
    const double loadedMb = ResidentMb();

    ui->超级按钮6->click();
    RunUntil([&] { return ui->超级按钮5->isEnabled(); }, 30000);
    ta::AppendTasks(*ui->超级列表框2, Rows(workers + 1, rows));
    ui->超级按钮5->click();
    if (!RunUntil([&] { return grab.Loop().ActiveWorkers() == rows; }, 30000)) {
        std::fprintf(stderr, "not every row's worker started\n");
        return 1;
    }
    meter.Reset();
    verbose.TakeAppendTimes();
    RunFor(20000);
    const double rowsMb = ResidentMb();
    meter.Print("with every row's worker running, 20 s", kStallTargetMs);
    const auto [worstRowsAppend, rowsAppends] = verbose.TakeAppendTimes();
    std::printf("  longest log append %.2f ms, all appends %.0f ms\n", worstRowsAppend,
                rowsAppends);
    std::printf("  resident memory: %.1f MB at start, %.1f MB with the window shown, %.1f MB after "
                "%d workers ran %d s, %.1f MB with %d rows running (the log holds %d lines)\n",
                startMb, windowMb, loadedMb, workers, seconds, rowsMb, rows,
                ui->编辑框5->blockCount());
    std::printf("  message boxes: %lld\n", static_cast<long long>(boxes.size()));
    ui->超级按钮6->click();
    RunUntil([&] { return ui->超级按钮5->isEnabled(); }, 30000);
    std::fflush(stdout);
    return worst < kStallTargetMs && rowsMb < kMemoryTargetMb ? 0 : 2;
}
