#include "app/grab/SuccessNotice.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

#include <string_view>

#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"

namespace ta {

namespace {

// The seat types an order can be placed for (无座 has no code).
constexpr std::string_view kOrderableSeats[] = {"商务座", "一等座", "二等座", "软卧",
                                                "硬卧",   "软座",   "硬座"};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// How long the desktop keeps the message up, when it lets the program choose.
constexpr int kShownMs = 30000;

} // namespace

SuccessNotice::SuccessNotice(QWidget& window) : m_window(window) {}

SuccessNotice::~SuccessNotice() = default;

QString SuccessNotice::SeatName(const std::string& seatTypeCode) {
    for (std::string_view name : kOrderableSeats) {
        if (!seatTypeCode.empty() && SeatCodeOf(name) == seatTypeCode)
            return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    return Q(seatTypeCode);
}

QString SuccessNotice::Text(const GrabRequest& request) {
    return QStringLiteral("车次：%1，乘车人：%2，座位：%3，乘车日期：%4。请尽快前往12306官网付款！")
        .arg(Q(request.trainCode), Q(PassengerNames(request)), SeatName(request.seatType),
             Q(request.trainDate));
}

bool SuccessNotice::Show(const GrabRequest& request) {
    return ShowMessage(Title(), Text(request), false);
}

bool SuccessNotice::ShowWarning(const QString& title, const QString& text) {
    return ShowMessage(title, text, true);
}

bool SuccessNotice::ShowMessage(const QString& title, const QString& text, bool warning) {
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
    m_tray->showMessage(
        title, text, warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, kShownMs);
    return true;
}

} // namespace ta
