#pragma once
// Where the windows ask the time: the real clock in the program, a set clock in tests.

#include <QDate>
#include <QDateTime>

#include <chrono>

#include "datetime/SiteTime.h"

namespace ta {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time.
    virtual QDateTime Now() const = 0;

    // Now as the standard library counts time.
    std::chrono::system_clock::time_point SystemNow() const {
        return std::chrono::system_clock::time_point{
            std::chrono::milliseconds{Now().toMSecsSinceEpoch()}};
    }

    // The site's calendar day now (China time), whatever the computer's zone.
    QDate SiteToday() const {
        const auto day = SiteDateOf(std::chrono::system_clock::time_point{
            std::chrono::milliseconds{Now().toMSecsSinceEpoch()}});
        return QDate(static_cast<int>(day.year()), static_cast<int>(unsigned(day.month())),
                     static_cast<int>(unsigned(day.day())));
    }
};

class SystemClock : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stays where it was set.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime Now() const override { return m_now; }
    void Set(QDateTime now) { m_now = std::move(now); }

private:
    QDateTime m_now;
};

} // namespace ta
