#pragma once
// The desktop's own notifications: org.freedesktop.Notifications on the session bus, with the
// program's icon and name, urgency by event, and the actions 去支付 and 查看. The call is
// asynchronous, so a slow or absent service never holds the window; whether the service took the
// notice comes back through the callback, so that the caller can fall back to the tray.

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include "notify/Notice.h"

namespace ta {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kPayAction[] = "pay";
    static constexpr char kPrepayAction[] = "prepay";
    static constexpr char kShowAction[] = "show";

    // `bus` is the session bus, or a private one in tests.
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // The arguments of the Notify call for `notice` after the app name, replaces_id and app_icon:
    // summary, body (markup escaped: the texts are plain), actions and hints.
    static QStringList Actions(const Notice& notice);
    static QVariantMap Hints(const Notice& notice);
    // 0 low, 1 normal, 2 critical: what must be done now (pay, look up, log in) is critical.
    static uchar Urgency(NoticeEvent event);

    // Sends the notice; `done(true, {})` once the service took it, `done(false, why)` when no
    // service answered (or it refused).
    void Show(const Notice& notice, std::function<void(bool, const QString&)> done = {});

signals:
    // 去支付 was chosen on one of our notices.
    void payAsked();
    // 去支付 was chosen on a notice of a 候补 to prepay.
    void prepayAsked();
    // 查看 (or the notice itself) was chosen.
    void showAsked();

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QSet<uint> m_shown; // ids of our notices still up
};

} // namespace ta
