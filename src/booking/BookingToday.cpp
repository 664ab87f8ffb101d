// Today's protocol: finding out which protocol the site speaks, and the query on the site's path.
#include "booking/BookingClient.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/TodayAnswers.h"
#include "booking/today/PassportAnswers.h"
#include "net/CookieJar.h"
#include "text/Encoding.h"

namespace ta {

namespace {

// StartPassportLogin loads this page first, and the passport requests up to the password login
// name it as their Referer.
constexpr std::string_view kLoginPage = "/otn/resources/login.html";

} // namespace

std::optional<SiteProtocol> BookingClient::DetectProtocol(std::stop_token stop) {
    bool answered = false;
    const auto conf = AskLoginConf(kLoginPage, stop, &answered);
    if (!answered) {
        return std::nullopt;
    }
    return conf ? SiteProtocol::Today : SiteProtocol::Y2018;
}

} // namespace ta
