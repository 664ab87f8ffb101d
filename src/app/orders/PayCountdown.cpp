/*
 * Turns a site time text into a point in time, measures the whole seconds left until it and words
 * them as minutes and seconds; an unreadable text passes through as an invalid QDateTime, for
 * which SecondsLeft answers -1.
 */
#include "app/orders/PayCountdown.h"

#include <charconv>

#include "datetime/SiteTime.h"
#include <vector>

namespace ta {

QDateTime ReadSiteDateTime(std::string_view text) {
    std::vector<int> groups;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        if (!isDigit(text[i])) {
            // Only separators between the groups: a letter means this is not a time text.
            const char c = text[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                static_cast<unsigned char>(c) >= 0x80) {
                return {};
            }
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isDigit(text[end])) {
            ++end;
        }
        int value = 0;
        const auto [ptr, error] = std::from_chars(text.data() + i, text.data() + end, value);
        // On a run of plain digits from_chars fails only when the number overflows int. A seventh
        // group is refused as well, so "10:00:00.5" after a date makes the whole text invalid.
        if (error != std::errc() || groups.size() == 6) {
            return {};
        }
        groups.push_back(value);
        i = end;
    }
    if (groups.size() < 3) {
        return {};
    }
    // A bare date such as "2026-01-05" gets zeros here and so means midnight.
    groups.resize(6, 0);
    const auto point = SitePointOf(
        CivilDateTime{groups[0], groups[1], groups[2], groups[3], groups[4], groups[5]});
    if (!point) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(point->time_since_epoch().count(), Qt::UTC);
}

qint64 SecondsLeft(const QDateTime& deadline, const QDateTime& now) {
    if (!deadline.isValid()) {
        return -1;
    }
    // A deadline missed by under a second still gives 0, since -999 / 1000 is 0.
    return now.msecsTo(deadline) / 1000;
}

QString CountdownCaption(qint64 secondsLeft) {
    const qint64 minutes = secondsLeft / 60;
    return QStringLiteral("%1分%2秒").arg(minutes).arg(secondsLeft - minutes * 60);
}

} // namespace ta
