#pragma once
// The desktop notice of a grabbed ticket: a tray message beside the log line and the optional
// text message. Desktops without a tray get none; nothing else depends on it.

#include <QObject>
#include <QString>

#include "booking/GrabRequest.h"

class QSystemTrayIcon;
class QWidget;

namespace ta {

class SuccessNotice : public QObject {
public:
    // `window` gives the icon; it must outlive the notice.
    explicit SuccessNotice(QWidget& window);
    ~SuccessNotice() override;

    SuccessNotice(const SuccessNotice&) = delete;
    SuccessNotice& operator=(const SuccessNotice&) = delete;

    static QString Title() { return QStringLiteral("抢票成功"); }
    // "车次：G101，乘车人：张三，座位：二等座，乘车日期：2026-01-08。请尽快前往12306官网付款！"
    static QString Text(const GrabRequest& request);
    // The seat name of a seat type code ("O" -> "二等座"); the code itself when it has no name.
    static QString SeatName(const std::string& seatTypeCode);

    // Shows the notice on the desktop's tray; false (and nothing shown) without a tray.
    bool Show(const GrabRequest& request);
    // Any notice on the tray (where no notification service answers); false without a tray.
    bool ShowText(const QString& title, const QString& text);

private:
    QWidget& m_window;
    QSystemTrayIcon* m_tray = nullptr; // made at the first notice a tray can show
};

} // namespace ta
