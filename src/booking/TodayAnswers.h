#pragma once
// Reading the answers of today's site: the passport's bare JSON objects, login/conf, and the
// values the login and order steps take from them.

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

// What /otn/login/conf says; nullopt when the answer is not the site's switches (a site that
// does not speak today's protocol).
struct LoginConf {
    std::string queryPath; // "/otn/leftTicket/queryG"; empty when none was named or it is odd
    bool loggedIn = false;
    bool qrAllowed = true;
};
std::optional<LoginConf> ReadLoginConf(std::string_view answer);

// The query path for a name the site gives (queryUrl, c_url): "/otn/leftTicket/queryX"; empty
// unless it is "leftTicket/query" and at most one letter (anything after "?" is cut off), so the
// site's text never leads a request elsewhere.
std::string TodayQueryPath(std::string_view siteName);

// create-qr64: the code's uuid and picture; empty uuid when none came.
struct QrCodeAnswer {
    std::string uuid;
    Bytes png;
    std::string message;
};
QrCodeAnswer ReadQrCode(std::string_view answer);

// The outcome of a login's passport step: the site's code (-1 when no readable answer came)
// and what to tell the traveller.
struct PassportStep {
    int code = -1;
    std::string message;
};

// A passport result code in plain words for the traveller: 101 (password too old), the
// login-control codes 91/92/94/95/97 and the slide check; empty for the rest.
std::string LoginCodeText(int code);

} // namespace ta
