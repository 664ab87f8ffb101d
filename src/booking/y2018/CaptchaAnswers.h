#pragma once
// Reading the answers of the 2018 login.

#include <string_view>

#include "booking/LoginReply.h"

namespace ta {

// checkRandCodeAnsyn: the captcha answer was right.
bool CaptchaAccepted(std::string_view answer);
// loginAysnSuggest: Done, or Refused with the site's message.
LoginReply ReadLoginSuggest(std::string_view answer);

} // namespace ta
