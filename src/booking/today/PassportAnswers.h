#pragma once
// Reading the answers of today's login: login/conf, the passport's QR code and result codes.

#include <optional>
#include <string>
#include <string_view>

#include "booking/TodayAnswers.h"
#include "text/Encoding.h"

namespace ta {

// What /otn/login/conf says; nullopt when the answer is not the site's switches (a site that
// does not speak today's protocol).
struct LoginConf {
    std::string queryPath; // "/otn/leftTicket/queryG"; empty when none was named or it is odd
    bool loggedIn = false;
    bool qrAllowed = true;
};
std::optional<LoginConf> ReadLoginConf(std::string_view answer);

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
