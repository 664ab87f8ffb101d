#pragma once
// The fixed header blocks the 2018 site expected (lines separated by CR LF, none at the end).

#include <string>
#include <string_view>

namespace ta {

std::string PageHeaderBlock();
std::string CaptchaHeaderBlock(std::string_view origin);
std::string AjaxHeaderBlock(std::string_view origin);
std::string PassengerHeaderBlock(std::string_view origin);
std::string QueryHeaderBlock(std::string_view origin);

} // namespace ta
