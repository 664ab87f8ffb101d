// How long the window stops answering while 超级按钮4 fetches and shows a 100-train answer.
// A 1 ms timer on the window's thread records how late each of its ticks comes; the longest
// lateness during one query is that query's stall. For comparison the same query is also run the
// blocking way (request on the window's thread), as a handler that waits for the site would.
// Run: bench_gui_query [rounds]   (offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SimServer.h"
#include "app/query/QueryController.h"
#include "app/query/ResultGrid.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "booking/BookingClient.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

namespace {

constexpr int kTrains = 100;

nlohmann::json HundredTrains() {
    nlohmann::json scenario = ta::test::MinimalScenario();
    scenario["trains"] = nlohmann::json::array();
    for (int i = 0; i < kTrains; ++i) {
        char depart[6];
        std::snprintf(depart, sizeof depart, "%02d:%02d", i % 24, (i * 7) % 60);
        scenario["trains"].push_back({{"code", "G" + std::to_string(1000 + i)},
                                      {"from", "VNP"},
                                      {"to", "AOH"},
                                      {"depart", depart},
                                      {"arrive", "23:59"},
                                      {"canBuy", i % 10 != 0},
                                      {"seats", {{"9", i % 3}, {"M", "有"}, {"O", i % 25}}}});
    }
    return scenario;
}

// Lateness of a 1 ms timer: the longest gap between ticks beyond the interval, since Reset().
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worstNs = std::max(m_worstNs, now - m_lastNs - 1'000'000);
            m_lastNs = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void Reset() {
        m_lastNs = m_clock.nsecsElapsed();
        m_worstNs = 0;
    }
    // Counts the gap still open at the end as well.
    double WorstMs() {
        const qint64 open = m_clock.nsecsElapsed() - m_lastNs - 1'000'000;
        return static_cast<double>(std::max(m_worstNs, open)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_worstNs = 0;
};

// Runs the event loop, sleeping between events (the 1 ms timer always brings the next one), as
// the window's own loop does; a busy loop would be preempted on a loaded machine.
template <typename Done> void RunLoopUntil(Done done) {
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Wait(int ms) {
    QElapsedTimer t;
    t.start();
    RunLoopUntil([&] { return t.elapsed() >= ms; });
}

struct Summary {
    double median;
    double p90;
    double worst;
};

Summary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
    };
    return {at(0.5), at(0.9), values.back()};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    ta::InitUiResources();
    ta::InstallFontFallbacks();

    ta::test::SimServer sim({"--quiet", "--log-limit", "0"});
    if (!sim.Ok() || !sim.LoadScenario(HundredTrains())) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    ta::CookieJar jar;
    ta::BookingClient client(sim.Origin(), ta::HttpSession(jar));
    ta::SystemClock clock;
    ta::MainWindow window(clock);
    ta::QueryController query(window, client);
    window.show();
    Ui::MainWindowForm* ui = window.ui();
    ui->编辑框3->setText(QStringLiteral("北京南|VNP"));
    ui->编辑框4->setText(QStringLiteral("上海虹桥|AOH"));
    ui->日期框1->setDate(QDate::currentDate().addDays(1));
    const std::string date = ui->日期框1->date().toString(Qt::ISODate).toStdString();

    StallMeter meter;
    Wait(200); // the window's first paint and the timer settle
    // Loopback answers in about a millisecond; a site far away takes a few hundred. Both ways
    // are measured with each.
    double worstThreaded = 0;
    for (const int delayMs : {0, 300}) {
        const int n = delayMs == 0 ? rounds : std::max(1, rounds / 3);
        if (delayMs > 0 &&
            !sim.InjectFault(
                {{"path", "/otn/leftTicket/query"}, {"delayMs", delayMs}, {"count", 2 * n}})) {
            std::fprintf(stderr, "fault not set\n");
            return 1;
        }
        std::vector<double> threaded, blocking, roundTrip, fill, idle;
        for (int round = 0; round < n; ++round) {
            meter.Reset();
            QElapsedTimer took;
            took.start();
            ui->超级按钮4->click();
            RunLoopUntil([ui] { return ui->超级按钮4->isEnabled(); });
            roundTrip.push_back(static_cast<double>(took.nsecsElapsed()) / 1e6);
            Wait(20); // the repaint of the new rows belongs to the query
            threaded.push_back(meter.WorstMs());
            if (ui->高级表格1->rowCount() != kTrains) {
                std::fprintf(stderr, "expected %d rows, got %d\n", kTrains,
                             ui->高级表格1->rowCount());
                return 1;
            }

            // The same wait with nothing to do: what the loaded machine alone costs.
            meter.Reset();
            Wait(40);
            idle.push_back(meter.WorstMs());

            meter.Reset();
            const std::vector<ta::TrainRow> rows =
                client.QueryTrains(0, date, "北京南|VNP", "上海虹桥|AOH").trains;
            QElapsedTimer filling;
            filling.start();
            ta::ShowTrains(ui->高级表格1, rows);
            fill.push_back(static_cast<double>(filling.nsecsElapsed()) / 1e6);
            Wait(20);
            blocking.push_back(meter.WorstMs());
        }
        const Summary t = Summarise(threaded);
        const Summary b = Summarise(blocking);
        const Summary r = Summarise(roundTrip);
        const Summary f = Summarise(fill);
        const Summary i = Summarise(idle);
        worstThreaded = std::max(worstThreaded, t.worst);
        std::printf("%d-train answer, site delay %d ms, %d rounds, platform %s\n", kTrains, delayMs,
                    n, qPrintable(QGuiApplication::platformName()));
        std::printf("  %-42s median %7.2f ms  p90 %7.2f ms  worst %7.2f ms\n",
                    "longest stall, query off the window thread", t.median, t.p90, t.worst);
        std::printf("  %-42s median %7.2f ms  p90 %7.2f ms  worst %7.2f ms\n",
                    "longest stall, request on the window thread", b.median, b.p90, b.worst);
        std::printf("  %-42s median %7.2f ms  p90 %7.2f ms  worst %7.2f ms\n",
                    "click to rows shown", r.median, r.p90, r.worst);
        std::printf("  %-42s median %7.2f ms  p90 %7.2f ms  worst %7.2f ms\n",
                    "filling the grid alone", f.median, f.p90, f.worst);
        std::printf("  %-42s median %7.2f ms  p90 %7.2f ms  worst %7.2f ms\n",
                    "longest stall, idle window (40 ms)", i.median, i.p90, i.worst);
        std::fflush(stdout);
    }
    return worstThreaded < 50.0 ? 0 : 2;
}
