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

void BookingClient::SetProtocol(SiteProtocol protocol) {
    m_protocol.store(protocol);
    // Today's site scopes its cookies by path (/passport, /otn); the 2018 road keeps its one
    // cookie string for every request.
    m_session.Cookies().KeepScopes(protocol == SiteProtocol::Today);
}

SiteProtocol BookingClient::Protocol() const {
    return m_protocol.load();
}

std::string BookingClient::QueryPath() const {
    {
        std::lock_guard lock(m_mutex);
        if (!m_queryPath.empty()) {
            return m_queryPath;
        }
    }
    return Protocol() == SiteProtocol::Today ? "/otn/leftTicket/queryG" : "/otn/leftTicket/query";
}

std::string BookingClient::QueryHeaders() const {
    if (Protocol() != SiteProtocol::Today) {
        return QueryHeaderBlock(m_origin);
    }
    return "If-Modified-Since: 0\r\nCache-Control: no-cache\r\n" +
           TodayXhrHeaders(m_origin, "/otn/leftTicket/init?linktypeid=dc", false);
}

std::string BookingClient::StepHeaders(std::string_view refererPath, bool post) const {
    if (Protocol() != SiteProtocol::Today) {
        return AjaxHeaderBlock(m_origin);
    }
    return TodayXhrHeaders(m_origin, refererPath, post);
}

} // namespace ta
