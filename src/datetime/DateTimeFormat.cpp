/*
 * Turns an OLE date into text in one of four fixed pattern families. FormatDateTime chooses a date
 * half and a time half from the table, writes the hour letters as HH when the 24-hour clock
 * applies, splits the number into fields with CivilFromOleDate, and has FormatPicture expand each
 * half. The DateText forms and FormatDateTimeNow prepare an OLE date and end in the same call. The
 * clock choice comes from the caller or from scanning the locale's time format.
 */
#include "datetime/DateTimeFormat.h"

#include "datetime/OleDate.h"

#include <langinfo.h>

namespace ta {

namespace {

struct Patterns {
    std::string_view date;
    std::string_view time;
    std::string_view monthDay;
    std::string_view hourMinute;
    std::string_view minuteSecond;
};

// FormatDateTime indexes this by style, so the row order matters. In the first three rows the
// blank after the date parts it from the time; part 1 trims it off.
constexpr Patterns kStyles[] = {
    {"yyyy年MM月dd日 ", "hh时mm分ss秒", "MM月dd日", "hh时mm分", "mm分ss秒"},
    {"yyyy-MM-dd ", "hh:mm:ss", "MM-dd", "hh:mm", "mm:ss"},
    {"yyyy/MM/dd ", "hh/mm/ss", "MM/dd", "hh/mm", "mm/ss"},
    {"yyyyMMdd", "hhmmss", "MMdd", "hhmm", "mmss"},
};

// minDigits is a minimum, not a fixed width: 7 with 2 gives "07", while 2018 with 2 stays "2018".
void AppendNumber(std::string& out, int value, std::size_t minDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < minDigits) {
        out.append(minDigits - digits.size(), '0');
    }
    out += digits;
}

// Picture formatting with the letters of the date or the time functions: a run of one letter
// gives the number without padding, a longer run two digits ("yyyy" the full year). Letters that
// do not belong to the picture's kind are copied like any other character.
std::string FormatPicture(std::string_view picture, const CivilDateTime& t, bool datePicture) {
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) {
            ++run;
        }
        const std::size_t pad = run == 1 ? 1 : 2;
        bool handled = true;
        if (datePicture && c == 'y') {
            if (run >= 3) {
                AppendNumber(out, t.year, 4);
            } else {
                AppendNumber(out, t.year % 100, pad);
            }
        } else if (datePicture && c == 'M') {
            AppendNumber(out, t.month, pad);
        } else if (datePicture && c == 'd') {
            AppendNumber(out, t.day, pad);
        } else if (!datePicture && c == 'h') {
            // Hours 0 and 12 both show as 12, and 13 as 1; nothing marks morning or afternoon.
            AppendNumber(out, t.hour % 12 == 0 ? 12 : t.hour % 12, pad);
        } else if (!datePicture && c == 'H') {
            AppendNumber(out, t.hour, pad);
        } else if (!datePicture && c == 'm') {
            AppendNumber(out, t.minute, pad);
        } else if (!datePicture && c == 's') {
            AppendNumber(out, t.second, pad);
        } else {
            handled = false;
        }
        if (handled) {
            i += run;
        } else {
            // Copying byte by byte keeps UTF-8 text such as 年 whole, since none of its bytes
            // equals an ASCII letter.
            out += c;
            ++i;
        }
    }
    return out;
}

std::string_view TrimAsciiBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// `from` must not be empty: an empty match would leave i where it is and the loop would not end.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, from.size()) == from) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

// For example 43435.5 with style 1, part 0 and the 24-hour clock gives "2018-12-01 12:00:00".
std::string FormatDateTime(double oleDate, int style, int part, HourClock clock) {
    const Patterns& p = kStyles[(style >= 0 && style <= 3) ? style : 0];
    std::string_view datePattern = (part == 3 || part == 4 || part == 5) ? "" : p.date;
    std::string_view timePattern = (part == 1 || part == 2) ? "" : p.time;
    if (part == 1) {
        datePattern = TrimAsciiBlanks(datePattern);
    } else if (part == 2) {
        datePattern = p.monthDay;
    } else if (part == 4) {
        timePattern = p.hourMinute;
    } else if (part == 5) {
        timePattern = p.minuteSecond;
    }
    const bool twentyFour =
        clock == HourClock::Locale ? LocaleUses24HourClock() : clock == HourClock::TwentyFourHour;
    // Only the time half is changed; the capital H is what makes FormatPicture skip its 12-hour
    // arithmetic.
    const std::string timePicture =
        twentyFour ? ReplaceAll(timePattern, "hh", "HH") : std::string(timePattern);

    const std::optional<CivilDateTime> fields = CivilFromOleDate(oleDate);
    if (!fields) {
        return {};
    }
    std::string out;
    // A half that was left out is an empty pattern and fails this test; the shortest pattern in
    // the table has four characters.
    if (datePattern.size() >= 3) {
        out += FormatPicture(datePattern, *fields, true);
    }
    if (timePicture.size() >= 3) {
        out += FormatPicture(timePicture, *fields, false);
    }
    return out;
}

std::string FormatDateTimeNow(int style, int part, HourClock clock) {
    return FormatDateTime(OleDateFromTimePoint(std::chrono::system_clock::now()), style, part,
                          clock);
}

std::string DateText(std::chrono::system_clock::time_point when) {
    return FormatDateTime(OleDateFromTimePoint(when), 1, 1, HourClock::TwentyFourHour);
}

std::string DateText(std::chrono::year_month_day date) {
    if (!date.ok()) {
        return {};
    }
    return DateText(static_cast<int>(date.year()), static_cast<int>(unsigned{date.month()}),
                    static_cast<int>(unsigned{date.day()}));
}

std::string DateText(int year, int month, int day) {
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (month < 1 || day < 1 || !date.ok()) {
        return {};
    }
    // A real day can still give an empty text here: year 99 passes ok(), but CivilFromOleDate
    // refuses years outside 100 to 9999.
    return FormatDateTime(OleDateFromCivil({year, month, day, 0, 0, 0}), 1, 1,
                          HourClock::TwentyFourHour);
}

// Looks at the conversions in turn and stops at the first 12-hour one: "%I:%M:%S %p" gives false,
// "%H:%M:%S" true. A text without conversions counts as 24-hour.
bool Uses24HourClock(std::string_view timeFormat) {
    for (std::size_t i = 0; i + 1 < timeFormat.size(); ++i) {
        if (timeFormat[i] != '%') {
            continue;
        }
        std::size_t k = i + 1;
        if (timeFormat[k] == 'E' || timeFormat[k] == 'O') { // alternative-form modifiers
            if (++k >= timeFormat.size()) {
                break;
            }
        }
        const char conversion = timeFormat[k];
        if (conversion == 'I' || conversion == 'l' || conversion == 'r') {
            return false;
        }
        i = k; // skips "%%" as well
    }
    return true;
}

bool LocaleUses24HourClock() {
    // nl_langinfo answers for the global locale, which only start-up code changes.
    const char* format = nl_langinfo(T_FMT);
    // A null format counts as 24-hour.
    return format == nullptr || Uses24HourClock(format);
}

} // namespace ta
