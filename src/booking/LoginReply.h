#pragma once
// How a login or one of its steps ended, on either road, as the window and ticket-cli read it.

#include <string>

namespace ta {

enum class LoginResult {
    Done,
    Refused,        // the site said no: `words` says why, when it gave a reason
    NoAnswer,       // no readable answer came
    CaptchaRefused, // the captcha answer was wrong (2018)
    PushedBack,     // the site sent the request on to another address
};

struct LoginReply {
    LoginResult result = LoginResult::NoAnswer;
    // What to tell the traveller (plain words, the site's message or the transport's); may be
    // empty for a refusal without a reason and for a missing answer.
    std::string words;
    bool Done() const { return result == LoginResult::Done; }
};

} // namespace ta
