#include "app/notify/TestNotify.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QString>

#include "app/notify/DesktopNotifier.h"
#include "app/notify/NoticeController.h"
#include "config/Settings.h"
#include "notify/PushQueue.h"

namespace ta {

int RunTestNotify(const Settings& settings, std::FILE* out) {
    const Notice test = TestNotice();
    std::vector<TestLine> lines;
    bool allSent = true;

    bool desktopDone = !settings.notify.desktop;
    DesktopNotifier desktop(QDBusConnection::sessionBus());
    if (settings.notify.desktop) {
        desktop.Show(test, [&](bool shown, const QString& why) {
            lines.insert(lines.begin(),
                         TestLine{QStringLiteral("桌面通知"),
                                  shown ? QStringLiteral("已发送")
                                        : QStringLiteral("没有通知服务回答（%1）").arg(why)});
            allSent = allSent && shown;
            desktopDone = true;
        });
    }
    const PushTarget target{settings.notify, settings.caFile, settings.proxy};
    for (const ChannelResult& r : SendToAll(target, test)) {
        lines.push_back({QString::fromUtf8(ChannelName(r.channel)),
                         QString::fromStdString(ResultText(r.result))});
        allSent = allSent && r.result.kind == PushResult::Kind::Sent;
    }
    const QDeadlineTimer deadline(10000);
    while (!desktopDone && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // What the practice site printed of the messages comes through the event loop as well.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);

    std::fputs((NoticeController::TestReport(lines) + QLatin1Char('\n')).toLocal8Bit().constData(),
               out);
    std::fflush(out);
    return allSent && !lines.empty() ? 0 : 1;
}

} // namespace ta
