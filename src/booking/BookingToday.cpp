// Today's protocol: finding out which protocol the site speaks, and the query on the site's path.
#include "booking/BookingClient.h"
#include "booking/HeaderBlocks.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/TodayAnswers.h"
#include "booking/today/PassportAnswers.h"
#include "net/CookieJar.h"
#include "text/Encoding.h"

namespace ta {

namespace {

// A POST of the site's pages; `referer` is a path of the site.
std::string TodayAjaxHeaders(std::string_view origin, std::string_view referer) {
    return TodayXhrHeaders(origin, referer, true);
}

constexpr std::string_view kLoginPage = "/otn/resources/login.html";

} // namespace

std::optional<SiteProtocol> BookingClient::DetectProtocol(std::stop_token stop) {
    const std::string answer =
        Send("/otn/login/conf", "POST", {}, TodayAjaxHeaders(m_origin, kLoginPage), stop);
    if (answer.empty()) {
        return std::nullopt;
    }
    const auto conf = ReadLoginConf(answer);
    if (!conf) {
        return SiteProtocol::Y2018;
    }
    m_qrAllowed.store(conf->qrAllowed);
    if (!conf->queryPath.empty()) {
        std::lock_guard lock(m_mutex);
        m_queryPath = conf->queryPath;
    }
    return SiteProtocol::Today;
}

} // namespace ta
