#pragma once
// Reading the answers of today's login: login/conf, the passport's QR code and result codes.

#include <optional>
#include <string>
#include <string_view>

#include "booking/LoginReply.h"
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

// A passport step's answer: result_code 0 is Done, no result_code is NoAnswer, any other code
// is Refused with its plain words (LoginCodeText) or else the site's message.
LoginReply ReadPassportReply(std::string_view answer);

// A passport result code in plain words for the traveller: 101 (password too old), the
// login-control codes 91/92/94/95/97 and the slide check; empty for the rest.
std::string LoginCodeText(int code);

// A QR code's state as checkqr tells it.
enum class QrCodeState {
    Unread,    // no readable answer: ask again
    Waiting,   // 0: not scanned yet
    Scanned,   // 1: scanned, not confirmed on the phone yet
    Confirmed, // 2: the passport login holds
    Expired,   // 3, and any code the site's own page does not know: the code is spent
    SiteError, // 5: the site's error, the code is spent
};
struct QrCheck {
    QrCodeState state = QrCodeState::Unread;
    std::string message; // the site's words
};
QrCheck ReadQrCheck(std::string_view answer);

// What an account needs beside its password (checkLoginVerify's login_check_code).
enum class LoginCheckKind {
    Unread,     // no readable answer
    None,       // 0: the password alone
    SlideOrSms, // 1: the slide check or an SMS code, the traveller's choice
    SlideOnly,  // 2: the slide check, which only the site's page can do
    Sms,        // 3 (and any other kind): an SMS code
};
struct LoginVerifyAnswer {
    LoginCheckKind kind = LoginCheckKind::Unread;
    std::string message; // the site's words
};
LoginVerifyAnswer ReadLoginVerify(std::string_view answer);
// The kinds this program logs in with an SMS code (the slide check is the site page's alone).
bool TakesSmsCode(LoginCheckKind kind);

} // namespace ta
