#pragma once
// The main window's caption as the title clock writes it.

#include <QDateTime>
#include <QString>

namespace ta {

// "2018年12月9日7时42分55秒", every part shown ("8时0分0秒" at 8:00:00).
QString TitleDateTimeText(const QDateTime& when);

// "渡川抢票助手软件 当前版本：V1.1", eleven blanks, then the date-time text.
QString TitleCaption(const QDateTime& when);

} // namespace ta
