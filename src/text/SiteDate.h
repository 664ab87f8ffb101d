#pragma once
// The browser-style date text the queue-count request wants for the train date.

#include <string>
#include <string_view>

namespace ta {

// The script engine's form of a millisecond time in local time, e.g.
// "Wed Dec 12 00:00:00 UTC+0800 2018"; "NaN" when the input is not a number or out of range.
// The input is read the way parseInt reads it.
std::string ScriptDateText(std::string_view millisText);

// The same text on the site's clock (UTC+8), whatever the local zone:
// "Wed Dec 12 00:00:00 UTC+0800 2018".
std::string SiteScriptDateText(std::string_view millisText);

// The URL-encoded form sent to the site: "Wed+Dec+12+2018+00%3A00%3A00+GMT%2B0800" (the time on the
// site's clock) followed by the fixed zone-name suffix; empty when the engine text is not six
// blank-separated parts.
std::string SiteDateText(std::string_view millisText);

// What today's browser sends for a millisecond time: Date.toString() on the site's clock
// ("Thu Apr 25 2024 00:00:00 GMT+0800 (中国标准时间)", the day two digits), form-encoded as the
// page's script encodes it (UTF-8, blanks as "+", brackets kept); empty when it is no date.
std::string BrowserDateText(std::string_view millisText);

} // namespace ta
