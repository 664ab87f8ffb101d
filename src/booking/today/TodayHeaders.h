#pragma once
// Today's road speaks as one current desktop browser for the whole session: this User-Agent on
// every request, and the headers that browser sends for the kind of request (lines separated by
// CR LF, none at the end).

#include <string>
#include <string_view>

namespace ta {

inline constexpr std::string_view kTodayUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
    "Safari/537.36";
// An XMLHttpRequest of one of the site's pages (`refererPath`, a path of the site); a POST adds
// its form's content type and the Origin.
std::string TodayXhrHeaders(std::string_view origin, std::string_view refererPath, bool post);
// A page the browser opens (a link or a form it posts): `refererPath` empty when none.
std::string TodayPageHeaders(std::string_view origin, std::string_view refererPath, bool post);

} // namespace ta
