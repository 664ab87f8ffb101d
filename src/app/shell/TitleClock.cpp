#include "app/shell/TitleClock.h"

namespace ta {

QString TitleDateTimeText(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    QString text =
        QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
    if (time.second() != 0)
        text +=
            QStringLiteral("%1时%2分%3秒").arg(time.hour()).arg(time.minute()).arg(time.second());
    else if (time.minute() != 0)
        text += QStringLiteral("%1时%2分").arg(time.hour()).arg(time.minute());
    else if (time.hour() != 0)
        text += QStringLiteral("%1时").arg(time.hour());
    return text;
}

QString TitleCaption(const QDateTime& when) {
    return QStringLiteral("渡川抢票助手软件 当前版本：V1.1") + QString(11, QLatin1Char(' ')) +
           TitleDateTimeText(when);
}

} // namespace ta
