#pragma once
// Reading the answers of today's site: the passport's bare JSON objects and the values the
// order steps take from them.

#include <optional>
#include <string>
#include <string_view>

#include "text/Encoding.h"

namespace ta {

// The value of the first "key": in the answer as text: a string's contents (escapes decoded) or
// a number or literal exactly as written, so a 64-bit integer keeps every digit. nullopt when
// the key is absent.
std::optional<std::string> JsonValueText(std::string_view answer, std::string_view key);

// result_code, written as a number or as a string; -1 when absent or unreadable.
int ResultCodeOf(std::string_view answer);
std::string ResultMessageOf(std::string_view answer);

// The query path for a name the site gives (queryUrl, c_url): "/otn/leftTicket/queryX"; empty
// unless it is "leftTicket/query" and at most one letter (anything after "?" is cut off), so the
// site's text never leads a request elsewhere.
std::string TodayQueryPath(std::string_view siteName);

} // namespace ta
