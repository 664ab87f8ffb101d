#include "grab/OpeningWait.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "booking/BookingClient.h"
#include "booking/SaleState.h"
#include "datetime/SiteTime.h"
#include "grab/ClockProbe.h"
#include "grab/OpeningChecks.h"
#include "net/SiteClock.h"

namespace ta {

namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The last seconds before the opening in which the clock is sharpened and the login checked.
constexpr std::int64_t kSharpenMs = 6000;
// The clock is sharpened to this (half-width, ms).
constexpr double kSharpWithinMs = 10.0;

// The steady instant the site shows `siteMs`; by the computer's own clock while the site's is
// unknown (its answers carry no Date).
Steady::time_point WhenShows(const SiteClock& clock, std::int64_t siteMs) {
    if (clock.HasEstimate()) {
        return clock.WhenSiteShows(siteMs);
    }
    const std::int64_t systemMs = std::chrono::duration_cast<milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
    return Steady::now() + milliseconds(siteMs - systemMs);
}

std::int64_t SiteNowOr(const SiteClock& clock) {
    if (const std::optional<std::int64_t> site = clock.SiteNowMs()) {
        return *site;
    }
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<std::int64_t> SiteTimeTextMs(const std::string& text) {
    SiteDateTime at;
    char tail = 0;
    at.second = 0;
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &at.year, &at.month,
                                 &at.day, &at.hour, &at.minute, &at.second, &tail);
    if ((read != 5 && read != 6) || at.month < 1 || at.month > 12 || at.day < 1 || at.day > 31 ||
        at.hour > 23 || at.minute > 59 || at.second > 59 || at.hour < 0 || at.minute < 0 ||
        at.second < 0) {
        return std::nullopt;
    }
    return SiteEpochMsOf(at);
}

std::optional<std::int64_t> OpeningAhead(const TrainRow* row, const std::string& startTime,
                                         const SiteClock& clock) {
    const std::int64_t now = SiteNowOr(clock);
    std::optional<std::int64_t> opening;
    if (row != nullptr && SaleKindOf(*row) == SaleKind::NotYetOnSale) {
        opening = SaleOpeningMs(row->buttonText, now);
    }
    if (const std::optional<std::int64_t> byHand = SiteTimeTextMs(startTime)) {
        opening = std::max(opening.value_or(*byHand), *byHand);
    }
    if (opening && *opening > now) {
        return opening;
    }
    return std::nullopt;
}

std::string OpeningCountdownText(std::int64_t openingMs, std::int64_t siteNowMs) {
    const SiteDateTime at = SiteDateTimeOfMs(openingMs);
    char clock[16];
    if (at.second != 0) {
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", at.hour % 100, at.minute % 100,
                      at.second % 100);
    } else {
        std::snprintf(clock, sizeof clock, "%02d:%02d", at.hour % 100, at.minute % 100);
    }
    // Whole seconds left, rounded up: "还有1秒" until the very opening.
    const std::int64_t left = std::max<std::int64_t>(0, (openingMs - siteNowMs + 999) / 1000);
    std::string text = std::string(clock) + "起售，还有";
    if (left >= 3600) {
        text += std::to_string(left / 3600) + "小时";
    }
    if (left >= 60) {
        text += std::to_string(left / 60 % 60) + "分";
    }
    return text + std::to_string(left % 60) + "秒";
}

bool OpeningJustPassed(const TrainRow& row, const SiteClock& clock) {
    if (SaleKindOf(row) != SaleKind::NotYetOnSale) {
        return false;
    }
    const std::int64_t now = SiteNowOr(clock);
    const std::optional<std::int64_t> opening = SaleOpeningMs(row.buttonText, now);
    return opening && *opening <= now && now - *opening < 3000;
}

OpeningWaitResult WaitForOpening(OpeningChecks& checks, const std::stop_token& stop,
                                 std::int64_t openingMs, const OpeningWaitHooks& hooks) {
    OpeningWaitResult result;
    const SiteClock& clock = checks.Client().Clock();
    auto told = [&](LoginCheck check) {
        if (check != LoginCheck::Unknown) {
            result.login = check;
            if (hooks.login) {
                hooks.login(check);
            }
        }
    };
    // The early check only when the wait began before it: a start in the last minutes is
    // checked by the sharpening alone.
    bool checkedEarly = openingMs - SiteNowOr(clock) <= kEarlyLoginCheckMs;
    bool sharpened = false;
    auto aimAt = [&] {
        if (hooks.aimAt) {
            hooks.aimAt(WhenShows(clock, openingMs));
        }
    };
    aimAt();
    for (;;) {
        if (stop.stop_requested() || (hooks.keepWaiting && !hooks.keepWaiting())) {
            result.stopped = true;
            return result;
        }
        const std::int64_t now = SiteNowOr(clock);
        if (hooks.show) {
            hooks.show(OpeningCountdownText(openingMs, now));
        }
        const std::int64_t left = openingMs - now;
        if (!checkedEarly && left <= kEarlyLoginCheckMs) {
            // Minutes ahead: time left to log in again or fix a task.
            checkedEarly = true;
            told(checks.CheckLogin(stop, milliseconds(kEarlyLoginCheckMs / 2)));
            continue;
        }
        if (!sharpened && left <= kSharpenMs) {
            // The login check before the opening, and a clock sharp enough to hit it.
            sharpened = true;
            const ProbeResult probes =
                checks.Sharpen(stop, kSharpWithinMs, WhenShows(clock, openingMs - 300),
                               milliseconds(2 * kSharpenMs));
            result.checksSent += probes.sent;
            told(probes.login);
            // The connections went cold during the wait: the aimed query and its order find
            // open ones.
            checks.Client().WarmConnections(2, stop);
            aimAt();
            continue;
        }
        if (left <= 1000) {
            break;
        }
        // Wake on the next whole second of the countdown, and no later than the next check.
        std::int64_t next = now + std::max<std::int64_t>(1, (openingMs - now) % 1000);
        if (!checkedEarly) {
            next = std::min(next, openingMs - kEarlyLoginCheckMs);
        }
        if (!sharpened) {
            next = std::min(next, openingMs - kSharpenMs);
        }
        if (!WaitUntil(stop, WhenShows(clock, next))) {
            result.stopped = true;
            return result;
        }
    }
    // The query should reach the site just after the opening: half a round trip on the way,
    // and the clock's uncertainty (with a few ms to spare) after it.
    const auto oneWay = clock.RoundTrip() / 2;
    const auto spare = std::chrono::microseconds(
        static_cast<std::int64_t>((std::min(clock.UncertaintyMs(), 500.0) + 3.0) * 1000));
    const Steady::time_point sendAt = WhenShows(clock, openingMs) + spare - oneWay;
    if (hooks.aimAt) {
        hooks.aimAt(sendAt);
    }
    if (!WaitUntil(stop, sendAt)) {
        result.stopped = true;
    }
    return result;
}

} // namespace ta
