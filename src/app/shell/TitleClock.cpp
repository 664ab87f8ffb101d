#include "app/shell/TitleClock.h"

namespace ta {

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

QString TitleCaption(const QDateTime& when) {
    return QStringLiteral("渡川抢票助手软件 当前版本：V1.1") + QString(11, QLatin1Char(' ')) +
           TitleDateTimeText(when);
}

} // namespace ta
