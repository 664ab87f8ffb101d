#include "app/notify/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The program's name as the desktop shows it, its icon in the icon theme and its menu entry.
constexpr char kAppName[] = "渡川抢票助手";
constexpr char kIconName[] = "ticket-assistant";
// The menu entry when the program was not told its installed name.
constexpr char kDesktopEntry[] = "ticket-assistant";
// How long to wait for the service before falling back.
constexpr int kCallTimeoutMs = 5000;

bool OffersPayment(NoticeEvent event) {
    return event == NoticeEvent::Grabbed || event == NoticeEvent::ToCheck;
}

} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
    if (!m_bus.isConnected())
        return;
    m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                  QString::fromLatin1(kService), QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                  QString::fromLatin1(kService), QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

uchar DesktopNotifier::Urgency(NoticeEvent event) {
    switch (event) {
    case NoticeEvent::Grabbed:
    case NoticeEvent::ToCheck:
    case NoticeEvent::LoginLost:
    case NoticeEvent::WaitlistPrepay:
        return 2;
    case NoticeEvent::TaskFailed:
    case NoticeEvent::OpeningSoon:
    case NoticeEvent::Test:
        break;
    }
    return 1;
}

QStringList DesktopNotifier::Actions(const Notice& notice) {
    QStringList actions;
    if (OffersPayment(notice.event))
        actions << QString::fromLatin1(kPayAction) << QStringLiteral("去支付");
    else if (notice.event == NoticeEvent::WaitlistPrepay)
        actions << QString::fromLatin1(kPrepayAction) << QStringLiteral("去支付");
    // "default" is what a click on the notice itself invokes.
    actions << QString::fromLatin1(kShowAction) << QStringLiteral("查看")
            << QStringLiteral("default") << QStringLiteral("查看");
    return actions;
}

QVariantMap DesktopNotifier::Hints(const Notice& notice) {
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(Urgency(notice.event)));
    const QString entry = QGuiApplication::desktopFileName();
    hints.insert(QStringLiteral("desktop-entry"),
                 entry.isEmpty() ? QString::fromLatin1(kDesktopEntry) : entry);
    hints.insert(QStringLiteral("category"), notice.event == NoticeEvent::Grabbed
                                                 ? QStringLiteral("transfer.complete")
                                                 : QStringLiteral("transfer"));
    return hints;
}

void DesktopNotifier::Show(const Notice& notice, std::function<void(bool, const QString&)> done) {
    if (!m_bus.isConnected()) {
        if (done)
            done(false, QStringLiteral("没有会话总线"));
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    // Servers may read the body as markup: the texts (a site's reason among them) are plain.
    call << QString::fromUtf8(kAppName) << uint(0) << QString::fromLatin1(kIconName)
         << Q(notice.title) << Q(notice.text).toHtmlEscaped() << Actions(notice) << Hints(notice)
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    if (done)
                        done(false, reply.error().message());
                    return;
                }
                m_shown.insert(reply.value());
                if (done)
                    done(true, {});
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
    // The signal goes to every client of the service: only our notices count.
    if (!m_shown.contains(id))
        return;
    if (action == QLatin1String(kPayAction))
        emit payAsked();
    else if (action == QLatin1String(kPrepayAction))
        emit prepayAsked();
    else if (action == QLatin1String(kShowAction) || action == QLatin1String("default"))
        emit showAsked();
}

void DesktopNotifier::onClosed(uint id, uint) {
    m_shown.remove(id);
}

} // namespace ta
