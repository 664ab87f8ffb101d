#include "text/SiteDate.h"

#include "datetime/SiteTime.h"
#include "text/Encoding.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace ta {

namespace {

// The limit of a script Date: 100,000,000 days either side of 1970.
constexpr double kMaxMillis = 8.64e15;

constexpr long kSiteOffsetSeconds = static_cast<long>(kSiteUtcOffset.count());

// (中国标准时间) as the site expects it: UTF-8 bytes read as Latin-1, encoded again,
// percent-encoded.
constexpr std::string_view kZoneSuffix =
    "+(%C3%A4%C2%B8%C2%AD%C3%A5%C2%9B%C2%BD%C3%A6%C2%A0%C2%87%C3%A5%C2%87%C2%86%C3%A6%C2%97%C2%B6"
    "%C3%A9%C2%97%C2%B4)";

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::size_t LeadingBlankLength(std::string_view text) {
    static constexpr std::string_view kWideBlanks[] = {"\xC2\xA0", "\xE3\x80\x80", "\xEF\xBB\xBF"};
    const char c = text.front();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
        return 1;
    }
    for (const std::string_view blank : kWideBlanks) {
        if (text.starts_with(blank)) {
            return blank.size();
        }
    }
    return 0;
}

// Reads a number the way parseInt does (base 10): leading blanks, an optional sign, then the
// decimal digits up to the first other character. No digits: not a number.
std::optional<double> ParseIntLike(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = LeadingBlankLength(text);
        if (n == 0) {
            break;
        }
        text.remove_prefix(n);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    bool anyDigit = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        anyDigit = true;
        // Anything this large is no date anyway; stop before precision matters.
        if (value <= 1e17) {
            value = value * 10 + (c - '0');
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string TwoDigits(int v) {
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// The engine names the North American zones by letter; every other zone is written as an offset.
std::string ZoneText(long offsetSeconds, bool dst) {
    const long standard = offsetSeconds - (dst ? 3600 : 0);
    if (offsetSeconds % 3600 == 0 && standard <= -5 * 3600 && standard >= -8 * 3600) {
        static constexpr char kLetters[] = "ECMP";
        return std::string(1, kLetters[-standard / 3600 - 5]) + (dst ? "DT" : "ST");
    }
    if (offsetSeconds == 0) {
        return "UTC";
    }
    const long minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    return std::string("UTC") + (offsetSeconds < 0 ? '-' : '+') +
           TwoDigits(static_cast<int>(minutes / 60)) + TwoDigits(static_cast<int>(minutes % 60));
}

// The browser's form of the site's zone: "GMT+0800".
std::string SiteGmtText() {
    return "GMT" + ZoneText(kSiteOffsetSeconds, false).substr(3);
}

} // namespace

namespace {

// The engine's text for the calendar fields of `local`, whose offset from UTC is `offsetSeconds`.
std::string EngineText(const std::tm& local, long offsetSeconds, bool dst) {
    const long year = static_cast<long>(local.tm_year) + 1900;
    std::string out;
    out += kWeekdays[local.tm_wday];
    out += ' ';
    out += kMonths[local.tm_mon];
    out += ' ';
    out += std::to_string(local.tm_mday);
    out += ' ';
    out += TwoDigits(local.tm_hour) + ':' + TwoDigits(local.tm_min) + ':' + TwoDigits(local.tm_sec);
    out += ' ';
    out += ZoneText(offsetSeconds, dst);
    out += ' ';
    if (year >= 1) {
        out += std::to_string(year);
    } else {
        out += std::to_string(1 - year) + " B.C.";
    }
    return out;
}

// Whole seconds of a script time, rounded down; nullopt when it is no date.
std::optional<std::time_t> ScriptSeconds(std::string_view millisText) {
    const std::optional<double> millis = ParseIntLike(millisText);
    if (!millis || *millis > kMaxMillis || *millis < -kMaxMillis) {
        return std::nullopt;
    }
    const auto ms = static_cast<std::int64_t>(*millis);
    std::int64_t seconds = ms / 1000;
    if (ms % 1000 < 0) {
        --seconds;
    }
    return static_cast<std::time_t>(seconds);
}

} // namespace

std::string ScriptDateText(std::string_view millisText) {
    const std::optional<std::time_t> when = ScriptSeconds(millisText);
    std::tm local{};
    if (!when || localtime_r(&*when, &local) == nullptr) {
        return "NaN";
    }
    return EngineText(local, local.tm_gmtoff, local.tm_isdst > 0);
}

std::string SiteScriptDateText(std::string_view millisText) {
    const std::optional<std::time_t> when = ScriptSeconds(millisText);
    std::tm site{};
    const std::time_t shifted = when ? *when + kSiteOffsetSeconds : 0;
    if (!when || gmtime_r(&shifted, &site) == nullptr) {
        return "NaN";
    }
    return EngineText(site, kSiteOffsetSeconds, false);
}

std::string SiteDateText(std::string_view millisText) {
    // A browser in China writes the site's own clock; so does this program, whatever its zone.
    const std::string engineText = SiteScriptDateText(millisText);
    std::vector<std::string_view> parts;
    std::string_view rest = engineText;
    for (;;) {
        const std::size_t blank = rest.find(' ');
        parts.push_back(rest.substr(0, blank));
        if (blank == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(blank + 1);
    }
    if (parts.size() != 6) {
        return {};
    }
    // The site wants the browser's order.
    std::string text;
    for (const std::size_t k : {0u, 1u, 2u, 5u, 3u}) {
        text += parts[k];
        text += ' ';
    }
    text += SiteGmtText();
    const std::string encoded = UrlEncode(text, true, true);
    std::string out;
    out.reserve(encoded.size() + kZoneSuffix.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%20") == 0) {
            out += '+';
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    out += kZoneSuffix;
    return out;
}

std::string BrowserDateText(std::string_view millisText) {
    const std::optional<std::time_t> when = ScriptSeconds(millisText);
    std::tm site{};
    const std::time_t shifted = when ? *when + kSiteOffsetSeconds : 0;
    if (!when || gmtime_r(&shifted, &site) == nullptr || site.tm_year + 1900 < 1 ||
        site.tm_year + 1900 > 9999) {
        return {};
    }
    char year[8];
    std::snprintf(year, sizeof year, "%04d", site.tm_year + 1900);
    const std::string text = std::string(kWeekdays[site.tm_wday]) + ' ' + kMonths[site.tm_mon] +
                             ' ' + TwoDigits(site.tm_mday) + ' ' + year + ' ' +
                             TwoDigits(site.tm_hour) + ':' + TwoDigits(site.tm_min) + ':' +
                             TwoDigits(site.tm_sec) + ' ' + SiteGmtText() + " (中国标准时间)";
    // encodeURIComponent keeps these; the form then writes a blank as "+".
    std::string out;
    for (const char c : text) {
        if (c == ' ') {
            out += '+';
        } else if (c == '(' || c == ')' || c == '!' || c == '~' || c == '*' || c == '\'' ||
                   c == '_') {
            out += c;
        } else {
            out += UrlEncode(std::string_view(&c, 1), true, true);
        }
    }
    return out;
}

} // namespace ta
