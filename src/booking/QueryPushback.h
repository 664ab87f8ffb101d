#pragma once
// Telling a remaining-ticket answer that pushes the client back (the site limiting an address)
// from a list of trains, a day without trains and a line that failed; and reading the answer
// that names a moved query path.

#include <string>
#include <string_view>

namespace ta {

enum class Pushback {
    None,
    ErrorPage,   // a redirect away from the booking origin (to the site's error page)
    HtmlPage,    // a page saying "网络可能存在问题"
    Busy,        // the refusal "网络繁忙"
    Forbidden,   // HTTP 403
    ServerError, // HTTP 5xx from the cache servers
};

// `status` is the answer's HTTP status (0: none came), `redirectedAway` whether it sent the
// request to another origin, `answer` the decoded body.
Pushback PushbackOf(long status, bool redirectedAway, std::string_view answer);

// A short English name: "302 error page", "HTML page", "busy", "403", "5xx".
const char* PushbackName(Pushback kind);
// A few words for the log: "转到出错页面", "网络可能存在问题", "网络繁忙", "403", "5xx".
const char* PushbackWords(Pushback kind);
// What happened, in plain words for the traveller.
std::string PushbackText(Pushback kind);

// The path a moved query answer names ({"status":false,"c_url":"leftTicket/queryZ",...}):
// "/otn/leftTicket/queryZ". Empty when the answer names none, or names something that is not a
// remaining-ticket query path (the name comes from outside: it may only ever pick the query).
std::string MovedQueryPath(std::string_view answer);

} // namespace ta
