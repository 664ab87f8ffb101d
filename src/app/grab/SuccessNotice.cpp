#include "app/grab/SuccessNotice.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

#include "booking/SeatWishes.h"
#include "notify/Notice.h"

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// How long the desktop keeps the message up, when it lets the program choose.
constexpr int kShownMs = 30000;

} // namespace

SuccessNotice::SuccessNotice(QWidget& window) : m_window(window) {}

SuccessNotice::~SuccessNotice() = default;

QString SuccessNotice::SeatName(const std::string& seatTypeCode) {
    return Q(SeatNameOf(seatTypeCode));
}

QString SuccessNotice::Text(const GrabRequest& request) {
    // One arg call with four values fills the markers in a single pass, so a "%1" inside a name is
    // not replaced again.
    return QStringLiteral("车次：%1，乘车人：%2，座位：%3，乘车日期：%4。请尽快前往12306官网付款！")
        .arg(Q(request.trainCode), Q(PassengerNames(request)), SeatName(request.seatType),
             Q(request.trainDate));
}

bool SuccessNotice::Show(const GrabRequest& request) {
    return ShowText(Title(), Text(request));
}

bool SuccessNotice::ShowText(const QString& title, const QString& text) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (m_tray == nullptr) {
        QIcon icon = m_window.windowIcon();
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
        m_tray = new QSystemTrayIcon(icon, this);
        m_tray->setToolTip(m_window.windowTitle());
    }
    m_tray->show();
    m_tray->showMessage(title, text, QSystemTrayIcon::Information, kShownMs);
    return true;
}

} // namespace ta
