#include "app/shell/TitleClock.h"

#include <chrono>

#include "datetime/SiteTime.h"

namespace ta {

namespace {

QDateTime InSiteTime(const QDateTime& when) {
    return when.toOffsetFromUtc(static_cast<int>(std::chrono::seconds(kSiteUtcOffset).count()));
}

} // namespace

QString TitleDateTimeText(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    // Always the whole time: a clock that drops its seconds at :00 looks stopped.
    return QStringLiteral("%1年%2月%3日%4时%5分%6秒")
        .arg(date.year())
        .arg(date.month())
        .arg(date.day())
        .arg(time.hour())
        .arg(time.minute())
        .arg(time.second());
}

QString TitleCaption(const QDateTime& computerNow, std::optional<qint64> siteMs) {
    QString caption = QStringLiteral("渡川抢票助手软件 当前版本：V1.1") +
                      QString(11, QLatin1Char(' ')) + QStringLiteral("北京时间（本机时钟）") +
                      TitleDateTimeText(InSiteTime(computerNow));
    if (siteMs) {
        const QTime site = InSiteTime(QDateTime::fromMSecsSinceEpoch(*siteMs, Qt::UTC)).time();
        caption += QStringLiteral("　12306网站时间 %1时%2分%3秒")
                       .arg(site.hour())
                       .arg(site.minute())
                       .arg(site.second());
    }
    return caption;
}

} // namespace ta
