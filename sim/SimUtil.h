#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ta::sim {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// %XX decoding; a malformed escape is kept as it stands, as the site's servlet container does.
std::string PercentDecode(std::string_view text, bool plusAsSpace);

// "a=1&b=2" into decoded pairs, in their order; keys without "=" get an empty value.
FormFields ParseForm(std::string_view text);

// The same pairs as sent, nothing decoded.
FormFields RawForm(std::string_view text);

// First value of key, empty when absent.
std::string FormValue(const FormFields& fields, std::string_view key);
bool HasField(const FormFields& fields, std::string_view key);

std::string Md5Hex(std::string_view data);
std::string RandomHex(std::size_t length);
std::string RandomDigits(std::size_t length);

std::int64_t NowMs();

// Calendar helpers on the site's clock (China time, UTC+8, whatever the machine's zone); dates
// are "yyyy-MM-dd" texts.
std::string LocalDate(std::int64_t ms);
// What a browser writes for local midnight of a yyyy-MM-dd date, as the queue count wants it:
// "Tue Dec 15 2026 00:00:00 GMT+0800" (the day without a leading zero); empty for a bad date.
std::string QueueDatePrefix(std::string_view date);
// What today's browser sends for that midnight: Date.toString() form-encoded as its page does,
// "Thu+Apr+25+2024+00%3A00%3A00+GMT%2B0800+(%E4%B8%AD…)" (the day two digits); empty for a bad
// date.
std::string BrowserQueueDate(std::string_view date);
std::string LocalDateTime(std::int64_t ms);
std::string AddDays(std::string_view date, int days);
std::string Today();
// "+3", "-2" (relative to today) or "yyyy-MM-dd"; empty when unreadable.
std::string ResolveDate(std::string_view text);
// Seconds since local midnight for "HH:MM" or "HH:MM:SS"; nullopt when unreadable.
std::optional<int> ParseClock(std::string_view text);
int SecondsOfDayNow();

// The site's times are China time (UTC+8) whatever the machine's zone.
std::tm ChinaTm(std::int64_t ms);
// China midnight of a yyyy-MM-dd date (ms since 1970); nullopt for a bad date.
std::optional<std::int64_t> ChinaMidnightMs(std::string_view date);
// An HTTP Date header value ("Mon, 14 Dec 2026 21:56:31 GMT"), whole seconds cut off as servers do.
std::string HttpDate(std::int64_t ms);

std::string JsEscape(std::string_view utf8); // for single-quoted JS literals, \uXXXX like the site

} // namespace ta::sim
