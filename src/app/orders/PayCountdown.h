#pragma once
// The texts behind the payment countdown of the unfinished-order page.

#include <QDateTime>
#include <QString>

#include <string_view>

namespace ta {

// Reads a site time such as "2026-01-05 10:00:00" on the site's clock (China time, whatever the
// computer's zone): digit groups for year, month, day and optionally hour, minute, second,
// separated by punctuation or blanks. The point in time it names (in UTC), or an invalid
// QDateTime when the text does not read as a real date and time.
QDateTime ReadSiteDateTime(std::string_view text);

// Whole seconds from `now` until `deadline`, the fraction dropped toward zero; -1 when the
// deadline could not be read (it counts as passed).
qint64 SecondsLeft(const QDateTime& deadline, const QDateTime& now);

// "29分5秒": minutes and seconds in plain decimal.
QString CountdownCaption(qint64 secondsLeft);

} // namespace ta
