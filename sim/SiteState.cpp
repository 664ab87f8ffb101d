#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

SiteState::SiteState(Scenario scenario) {
    m_routes = {
        {"/otn/login/init", &SiteState::LoginInit},
        {"/otn/passcodeNew/checkRandCodeAnsyn", &SiteState::CheckRandCode},
        {"/otn/login/loginAysnSuggest", &SiteState::LoginSuggest},
        {"/otn/login/userLogin", &SiteState::UserLogin},
        {"/otn/login/loginOut", &SiteState::LoginOut},
        {"/otn/view/train_order.html", &SiteState::TrainOrderPage},
        {"/otn/confirmPassenger/initDc", &SiteState::InitDc},
        {"/otn/confirmPassenger/getPassengerDTOs", &SiteState::PassengerDTOs},
        {"/otn/leftTicket/init", &SiteState::LeftTicketInit},
        {"/otn/leftTicket/query", &SiteState::LeftTicketQuery},
        {"/otn/login/checkUser", &SiteState::CheckUser},
        {"/otn/leftTicket/submitOrderRequest", &SiteState::SubmitOrderRequest},
        {"/otn/confirmPassenger/checkOrderInfo", &SiteState::CheckOrderInfo},
        {"/otn/confirmPassenger/getQueueCount", &SiteState::GetQueueCount},
        {"/otn/confirmPassenger/confirmSingleForQueue", &SiteState::ConfirmSingleForQueue},
        {"/otn/confirmPassenger/queryOrderWaitTime", &SiteState::QueryOrderWaitTime},
        {"/otn/confirmPassenger/resultOrderForDcQueue", &SiteState::ResultOrderForDcQueue},
        {"/otn/queryOrder/queryMyOrderNoComplete", &SiteState::QueryMyOrderNoComplete},
        {"/otn/queryOrder/cancelNoCompleteMyOrder", &SiteState::CancelNoCompleteMyOrder},
        {"/otn/queryOrder/queryMyOrder", &SiteState::QueryMyOrder},
        {"/sms", &SiteState::Sms},
        {"/otn/resources/login.html", &SiteState::LoginPage},
        {"/otn/login/conf", &SiteState::LoginConf},
        {"/passport/web/auth/uamtk-static", &SiteState::UamtkStatic},
        {"/passport/web/create-qr64", &SiteState::CreateQr64},
        {"/passport/web/checkqr", &SiteState::CheckQr},
        {"/otn/passport", &SiteState::PassportPage},
        {"/passport/web/auth/uamtk", &SiteState::AuthUamtk},
        {"/otn/uamauthclient", &SiteState::UamAuthClient},
        {"/otn/view/index.html", &SiteState::IndexPage},
        {"/otn/index/initMy12306Api", &SiteState::InitMy12306Api},
        {"/passport/web/checkLoginVerify", &SiteState::CheckLoginVerify},
        {"/passport/web/getMessageCode", &SiteState::GetMessageCode},
        {"/passport/web/login", &SiteState::PassportLogin},
        {"/otn/basedata/log", &SiteState::BasedataLog},
        {"/otn/afterNate/chechFace", &SiteState::ChechFace},
        {"/otn/afterNate/submitOrderRequest", &SiteState::HbSubmitOrderRequest},
        {"/otn/view/lineUp_toPay.html", &SiteState::LineUpToPayPage},
        {"/otn/afterNate/passengerInitApi", &SiteState::PassengerInitApi},
        {"/otn/afterNate/querySuccessRate", &SiteState::QuerySuccessRate},
        {"/otn/afterNate/getQueueNum", &SiteState::GetQueueNum},
        {"/otn/afterNate/confirmHB", &SiteState::ConfirmHB},
        {"/otn/afterNate/queryQueue", &SiteState::HbQueryQueue},
        {"/otn/view/lineUp_payConfirm.html", &SiteState::LineUpPayConfirmPage},
        {"/otn/afterNatePay/payOrderInit", &SiteState::PayOrderInit},
        {"/otn/afterNateOrder/queryUnHonourHOrder", &SiteState::QueryUnHonourHOrder},
        {"/otn/afterNateOrder/queryProcessedHOrder", &SiteState::QueryProcessedHOrder},
        {"/otn/afterNateOrder/queryQueue", &SiteState::HOrderQueryQueue},
        {"/otn/afterNateOrder/cancelWaitingHOrder", &SiteState::CancelWaitingHOrder},
    };
    Load(std::move(scenario));
}

// A new captcha for the request's session (a new session when it has none).
SiteAnswer SiteState::CaptchaPicture(const SiteRequest& request) {
    Captcha captcha = MakeCaptcha(); // drawn outside the lock: it takes a few ms
    std::lock_guard lock(m_mutex);
    Settle();
    LapseIdleSession(request);
    SiteAnswer answer;
    Session* session = FindSession(request);
    if (!session)
        session = &NewSession(answer);
    answer.body = captcha.jpeg;
    answer.contentType = "image/jpeg";
    session->captcha = std::move(captcha);
    session->captchaPassed = false;
    m_lastCaptchaSession = session->id;
    return answer;
}

std::optional<SiteAnswer> SiteState::Handle(const SiteRequest& request) {
    if (request.path == "/otn/passcodeNew/getPassCodeNew")
        return CaptchaPicture(request);
    auto route = m_routes.find(request.path);
    if (route == m_routes.end()) {
        // Today's query path changes; every leftTicket/queryX is the site's.
        const std::string stem = "/otn/";
        if (!request.path.starts_with(stem) || !IsTodayQueryUrl(request.path.substr(stem.size())))
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        Settle();
        LapseIdleSession(request);
        if (Session* session = FindSession(request); session && session->today)
            if (auto refused = TodayBrowserRefusal(request, session))
                return refused;
        return TodayQuery(request);
    }
    if (request.path == "/otn/login/conf" || request.path == "/otn/login/userLogin") {
        std::lock_guard lock(m_mutex);
        if (request.path == "/otn/login/conf" && !m_scenario.today)
            return std::nullopt; // a site of 2018 has no such path
        if (request.path == "/otn/login/userLogin" && request.method == "GET") {
            Settle();
            LapseIdleSession(request);
            return UserLoginToday(request);
        }
    }
    std::lock_guard lock(m_mutex);
    Settle();
    LapseIdleSession(request);
    if (m_scenario.today) {
        if (auto refused = CookiePathRefusal(request))
            return refused;
        if (auto refused = PassportBrowserRefusal(request))
            return refused;
        Session* session = FindSession(request);
        // The browser of a session is the one it started with.
        if (session && session->userAgent.empty())
            session->userAgent = request.Header("user-agent");
        if (session && session->today)
            if (auto refused = TodayBrowserRefusal(request, session))
                return refused;
    }
    NoteWaitlistStep(request);
    return (this->*(route->second))(request);
}

// --- sessions ---------------------------------------------------------------------------

// Every request that carries a session's cookie counts as its use, as on the site.
void SiteState::LapseIdleSession(const SiteRequest& r) {
    auto cookie = r.cookies.find("JSESSIONID");
    if (cookie == r.cookies.end())
        return;
    auto it = m_sessions.find(cookie->second);
    if (it == m_sessions.end())
        return;
    const std::int64_t now = NowMs();
    // A limit of 0 or less turns expiry off. With a limit of 60000, a gap of exactly 60000 renews
    // the session and 60001 erases it, along with its login and tokens.
    if (m_scenario.sessionIdleMs > 0 && now - it->second.lastUseMs > m_scenario.sessionIdleMs)
        m_sessions.erase(it);
    else
        it->second.lastUseMs = now;
}

// Gives null when there is no cookie or its session is unknown. The pointer leads into m_sessions,
// so don't keep it past an erase or a reload.
SiteState::Session* SiteState::FindSession(const SiteRequest& r) {
    auto cookie = r.cookies.find("JSESSIONID");
    if (cookie == r.cookies.end())
        return nullptr;
    auto it = m_sessions.find(cookie->second);
    return it == m_sessions.end() ? nullptr : &it->second;
}

// Needs both cookies: JSESSIONID finds the session, and tk must equal the one stored there. The
// test for an empty stored tk keeps an empty cookie from matching a session that never logged in.
SiteState::Session* SiteState::LoggedIn(const SiteRequest& r) {
    Session* session = FindSession(r);
    if (!session || session->account.empty() || session->tk.empty())
        return nullptr;
    auto tk = r.cookies.find("tk");
    if (tk == r.cookies.end() || tk->second != session->tk)
        return nullptr;
    return session;
}

SiteState::Session& SiteState::NewSession(SiteAnswer& answer) {
    std::string id = RandomHex(32);
    Session& session = m_sessions[id];
    session.id = id;
    session.lastUseMs = NowMs();
    // Today's site keeps its session for /otn; the passport has cookies of its own.
    answer.setCookies.push_back("JSESSIONID=" + id + (m_scenario.today ? "; Path=/otn" : ""));
    answer.setCookies.push_back("BIGipServerotn=1257243146.50210.0000");
    return session;
}

// The pointer leads into the current scenario and is void after the next Load.
const Account* SiteState::FindAccount(const std::string& user) const {
    for (const auto& account : m_scenario.accounts)
        if (account.user == user)
            return &account;
    return nullptr;
}

// Tokens belong to one session, so a token issued to another session gives null here.
SiteState::TokenState* SiteState::Token(Session& session, const std::string& token) {
    auto it = session.tokens.find(token);
    return it == session.tokens.end() ? nullptr : &it->second;
}

} // namespace ta::sim
