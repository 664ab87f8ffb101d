#pragma once
// The main window's caption as the title clock writes it. Both clocks it shows are labelled: the
// computer's clock read in China time (the time the rows, the orders and the dates use), and,
// once the answers tell it closely enough, the site's clock (the one the sale opening waits for).

#include <QDateTime>
#include <QString>

#include <optional>

namespace ta {

// "2018年12月9日7时42分55秒", every part shown ("8时0分0秒" at 8:00:00), as the clock reads
// `when` in its own zone.
QString TitleDateTimeText(const QDateTime& when);

// "渡川抢票助手软件 当前版本：V1.1", eleven blanks, "北京时间（本机时钟）" and the computer's
// time `computerNow` in China time; with `siteMs` (ms since 1970 on the site's clock) also
// "　12306网站时间 7时42分56秒".
QString TitleCaption(const QDateTime& computerNow, std::optional<qint64> siteMs = std::nullopt);

} // namespace ta
