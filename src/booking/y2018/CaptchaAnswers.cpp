#include "booking/y2018/CaptchaAnswers.h"

#include "booking/LeftTicketAnswer.h"

namespace ta {

bool CaptchaAccepted(std::string_view answer) {
    return answer.find("msg\":\"TRUE") != std::string_view::npos;
}

LoginReply ReadLoginSuggest(std::string_view answer) {
    if (answer.find("loginCheck\":\"Y") != std::string_view::npos) {
        return {LoginResult::Done, {}};
    }
    return {LoginResult::Refused, SiteMessageOf(answer)};
}

} // namespace ta
