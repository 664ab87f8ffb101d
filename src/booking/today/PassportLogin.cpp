// Today's login through the site's passport: the QR code, or password and SMS code, and the
// session steps that turn a passport login into a logged-in session.
#include "booking/BookingClient.h"
#include "booking/TodayAnswers.h"
#include "booking/today/LoginPassword.h"
#include "booking/today/PassportAnswers.h"
#include "booking/today/TodayHeaders.h"
#include "net/CookieJar.h"
#include "text/Encoding.h"

#include <utility>

namespace ta {

namespace {

// A POST of the site's pages; `referer` is a path of the site.
std::string TodayAjaxHeaders(std::string_view origin, std::string_view referer) {
    return TodayXhrHeaders(origin, referer, true);
}

constexpr std::string_view kLoginPage = "/otn/resources/login.html";

// A session step after the passport that did not go through, in words for the traveller.
LoginReply SessionRefusal(const std::string& answer) {
    if (answer.empty()) {
        return {LoginResult::NoAnswer, "网站没有回答，请重试"};
    }
    return {LoginResult::Refused, "登录失败：" + ResultMessageOf(answer)};
}

} // namespace

void BookingClient::OnPassportRoad() {
    // The passport is today's road: its cookies and the session's are kept apart from here on.
    m_session.Cookies().KeepScopes(true);
}

void BookingClient::KeepToken(const std::string& name, const std::string& value) {
    if (value.empty()) {
        return;
    }
    CookieJar& jar = m_session.Cookies();
    const std::string cookies = jar.Snapshot();
    if (("; " + cookies + ";").find("; " + name + "=" + value + ";") == std::string::npos) {
        jar.Set(MergeCookies(cookies, name + "=" + value));
        // Where the site sets it: the passport's token for the passport, tk for /otn.
        std::string host = m_origin.substr(m_origin.find("://") + 3);
        if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
            host.resize(colon);
        }
        jar.SetScope(name, CookieScope{host, true, name == "uamtk" ? "/passport" : "/otn"});
    }
}

std::optional<LoginConf> BookingClient::AskLoginConf(std::string_view referer, std::stop_token stop,
                                                     bool* answered) {
    const std::string answer =
        Send("/otn/login/conf", "POST", {}, TodayAjaxHeaders(m_origin, referer), stop);
    if (answered != nullptr) {
        *answered = !answer.empty();
    }
    auto conf = ReadLoginConf(answer);
    if (conf) {
        m_qrAllowed.store(conf->qrAllowed);
        if (!conf->queryPath.empty()) {
            std::lock_guard lock(m_mutex);
            m_queryPath = conf->queryPath;
        }
    }
    return conf;
}

bool BookingClient::StartPassportLogin(std::stop_token stop) {
    OnPassportRoad();
    NoteRequest();
    m_session.SendRequest(m_origin + std::string(kLoginPage), "GET", {},
                          TodayPageHeaders(m_origin, {}, false), false, {}, {}, stop);
    AskLoginConf(kLoginPage, stop);
    const std::string answer = Send("/passport/web/auth/uamtk-static", "POST", "appid=otn",
                                    TodayAjaxHeaders(m_origin, kLoginPage), stop);
    KeepLastResponse(answer);
    return ResultCodeOf(answer) == 0;
}

QrCodeAnswer BookingClient::CreateQrCode(std::stop_token stop) {
    OnPassportRoad();
    const std::string answer = Send("/passport/web/create-qr64", "POST", "appid=otn",
                                    TodayAjaxHeaders(m_origin, kLoginPage), stop);
    KeepLastResponse(ResultMessageOf(answer));
    return ReadQrCode(answer);
}

QrCheck BookingClient::CheckQrCode(const std::string& uuid, std::stop_token stop) {
    // The uuid goes as the site wrote it (letters, digits, "-" and "_"); any other text never
    // reaches the form.
    if (uuid.empty() ||
        uuid.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789-_") != std::string::npos) {
        return {};
    }
    // The device fields are no longer produced by the site's own pages; they go empty.
    const std::string answer = Send("/passport/web/checkqr", "POST",
                                    "RAIL_DEVICEID=&RAIL_EXPIRATION=&uuid=" + uuid + "&appid=otn",
                                    TodayAjaxHeaders(m_origin, kLoginPage), stop);
    const QrCheck check = ReadQrCheck(answer);
    if (check.state == QrCodeState::Confirmed) {
        KeepToken("uamtk", JsonValueText(answer, "uamtk").value_or(""));
    }
    return check;
}

LoginVerifyAnswer BookingClient::CheckLoginVerify(const std::string& account,
                                                  std::stop_token stop) {
    OnPassportRoad();
    const std::string answer = Send("/passport/web/checkLoginVerify", "POST",
                                    "username=" + UrlEncode(account, true, true) + "&appid=otn",
                                    TodayAjaxHeaders(m_origin, kLoginPage), stop);
    return ReadLoginVerify(answer);
}

LoginReply BookingClient::SendLoginSms(const std::string& account, const std::string& idTail,
                                       std::stop_token stop) {
    OnPassportRoad();
    const std::string answer = Send("/passport/web/getMessageCode", "POST",
                                    "appid=otn&username=" + UrlEncode(account, true, true) +
                                        "&castNum=" + UrlEncode(idTail, true, true),
                                    TodayAjaxHeaders(m_origin, kLoginPage), stop);
    return ReadPassportReply(answer);
}

LoginReply BookingClient::PasswordLogin(const std::string& account, const std::string& password,
                                        const std::string& smsCode, std::stop_token stop) {
    OnPassportRoad();
    const std::string cipher = EncryptLoginPassword(password);
    if (cipher.empty()) {
        return {LoginResult::Refused, "本机的加密库不支持国密SM4，无法登录"};
    }
    const std::string body = "sessionId=&sig=&if_check_slide_passcode_token=&scene=&checkMode=0"
                             "&randCode=" +
                             UrlEncode(smsCode, true, true) +
                             "&username=" + UrlEncode(account, true, true) +
                             "&password=" + UrlEncode(cipher, true, true) + "&appid=otn";
    const std::string answer =
        Send("/passport/web/login", "POST", body,
             TodayAjaxHeaders(m_origin, kLoginPage) + "\r\nisPasswordCopy: N\r\nappFlag: ", stop);
    LoginReply reply = ReadPassportReply(answer);
    if (reply.Done()) {
        KeepToken("uamtk", JsonValueText(answer, "uamtk").value_or(""));
    }
    return reply;
}

LoginReply BookingClient::FinishPassportLogin(std::stop_token stop) {
    OnPassportRoad();
    // The two userLogin requests are redirects; their targets are asked for here as well, so
    // nothing depends on whether the transport follows them.
    NoteRequest();
    m_session.SendRequest(m_origin + "/otn/login/userLogin", "GET", {},
                          TodayPageHeaders(m_origin, kLoginPage, false), false, {}, {}, stop);
    m_session.SendRequest(m_origin + "/otn/passport?redirect=/otn/login/userLogin", "GET", {},
                          TodayPageHeaders(m_origin, kLoginPage, false), false, {}, {}, stop);
    const std::string ajax =
        TodayAjaxHeaders(m_origin, "/otn/passport?redirect=/otn/login/userLogin");
    std::string answer = Send("/passport/web/auth/uamtk", "POST", "appid=otn", ajax, stop);
    KeepLastResponse(answer);
    const std::string apptk = JsonValueText(answer, "newapptk").value_or("");
    if (ResultCodeOf(answer) != 0 || apptk.empty()) {
        if (std::string words = LoginCodeText(ResultCodeOf(answer)); !words.empty()) {
            return {LoginResult::Refused, std::move(words)};
        }
        return SessionRefusal(answer);
    }
    answer = Send("/otn/uamauthclient", "POST", "tk=" + UrlEncode(apptk, true, true), ajax, stop);
    KeepLastResponse(answer);
    if (ResultCodeOf(answer) != 0) {
        return SessionRefusal(answer);
    }
    KeepToken("tk", JsonValueText(answer, "apptk").value_or(""));
    {
        std::lock_guard lock(m_mutex);
        m_accountName = JsonValueText(answer, "username").value_or("");
    }
    m_session.SendRequest(m_origin + "/otn/login/userLogin", "GET", {},
                          TodayPageHeaders(m_origin, kLoginPage, false), false, {}, {}, stop);
    const auto conf = AskLoginConf("/otn/view/index.html", stop);
    if (!conf || !conf->loggedIn) {
        return {LoginResult::Refused, "登录失败：网站没有确认登录，请重试"};
    }
    SetProtocol(SiteProtocol::Today);
    return {LoginResult::Done, {}};
}

} // namespace ta
