// The simulated site, today's login: the passport's QR and password + SMS roads, the session
// steps after them, and the switches.
#include "SiteState.h"

#include "QrPicture.h"
#include "SiteAnswers.h"
#include "SiteReplies.h"
#include "Sm4Password.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

// A code still works at exactly 300000 ms of age, since PassportLogin refuses only what is older
// than this.
constexpr std::int64_t kSmsCodeMs = 5 * 60 * 1000;
// Counted from the last code sent to the account: a request 59999 ms later is refused, one at
// 60000 ms gets a new code.
constexpr std::int64_t kSmsResendMs = 60 * 1000;
// Appended straight to "name=value", hence the leading semicolon. The path keeps a browser from
// sending the cookie to /otn pages, so the login reaches those through the app ticket instead.
const char* const kPassportPath = "; Path=/passport";

// The passport's own answers are bare objects, not the site's envelope.
SiteAnswer PassportAnswer(const ojson& j) {
    return Json(Dump(j));
}

// EVP_EncodeBlock writes four characters per three input bytes, rounded up, and then a terminating
// NUL, which the extra byte makes room for. For 4 input bytes the buffer is 4 * 2 + 1 = 9 long,
// the call returns 8, and the resize drops the NUL.
std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(0, n)));
    return out;
}

std::string Redirect302(SiteAnswer& answer, const std::string& location) {
    answer.status = 302;
    answer.headers.emplace_back("Location", location);
    return location;
}

std::string NowDigits() { // yyyyMMddHHmmss, local time
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Fourteen digits and the terminator take 15 of the 16 bytes; a longer format would need a
    // larger buffer.
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// Upper-cases the tail so that a document number ending in "12x" compares equal to one typed as
// "12X". An id shorter than four characters comes back whole, so callers that need four must check
// the length themselves.
std::string LastFour(const std::string& id) {
    std::string tail = id.size() >= 4 ? id.substr(id.size() - 4) : id;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return tail;
}

// What the site's script says for the login-control codes; the texts are ours (no capture).
std::string ControlMessage(int code, const std::string& mobile) {
    // Guards the substr: with fewer than four digits, size() - 4 would wrap round and substr would
    // throw. Only codes 91 and 92 put the tail in their text.
    const std::string tail = mobile.size() >= 4 ? mobile.substr(mobile.size() - 4) : mobile;
    switch (code) {
    case 91:
        return "请用尾号" + tail + "的手机号发送短信666到12306，完成验证后再登录。";
    case 92:
        return "已向尾号" + tail + "的手机号发送短信，请按短信提示回复后再登录。";
    case 94:
        return "您的账号存在安全风险，请到车站窗口办理核验后再登录。";
    case 95:
        return "请在铁路12306手机客户端确认本次登录。";
    case 97:
        return "请完成滑动验证后再登录。";
    default:
        return "登录受控，请稍后再试。";
    }
}

} // namespace

// --- common start -----------------------------------------------------------------------

SiteAnswer SiteState::LoginPage(const SiteRequest& r) {
    SiteAnswer answer =
        Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
             "<title>登录 | 客运服务 | 铁路客户服务中心</title></head>\n"
             "<body><div class=\"login-box\">账号登录 扫码登录</div></body></html>\n");
    // A visitor who already has a session keeps it and gets no new cookies; replacing it here
    // would drop whatever the session already holds.
    if (!FindSession(r)) {
        NewSession(answer);
        answer.setCookies.push_back("route=6f50b51faa11b987e576cdb301e545c4");
    }
    return answer;
}

// Answers visitors with and without a login. The personal fields are present only for a logged-in
// session, so a client should look at is_login before reading them.
SiteAnswer SiteState::LoginConf(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    const std::int64_t now = NowMs();
    ojson data;
    data["is_open_updateHBTime"] = "Y";
    data["isstudentDate"] = false;
    data["is_message_passCode"] = "N";
    if (session) {
        const Account* account = FindAccount(session->account);
        // The first passenger on the account's list stands for its holder. With an empty list the
        // birth date is empty and the name falls back to the account name.
        const Passenger* self =
            account && !account->passengers.empty() ? &account->passengers[0] : nullptr;
        data["born_date"] = self ? self->bornDate.substr(0, 10) : "";
        data["ei_email"] = "";
        data["user_name"] = session->account;
        data["name"] = self ? self->name : session->account;
    }
    data["is_phone_check"] = "N";
    data["studentDate"] = ojson::array(
        {"2020-04-01", "2020-11-30", "2020-12-01", "2020-12-31", "2021-01-01", "2025-09-30"});
    data["is_uam_login"] = "Y";
    data["is_login_passCode"] = "Y";
    data["is_sweep_login"] = m_scenario.sweepLogin ? "Y" : "N";
    data["nowStr"] = NowDigits();
    data["queryUrl"] = m_scenario.queryUrl;
    data["psr_qr_code_result"] = "N";
    data["now"] = now;
    data["login_url"] = "resources/login.html";
    data["stu_control"] = 15;
    data["is_login"] = session ? "Y" : "N";
    data["is_olympicLogin"] = "N";
    data["other_control"] = 15;
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::UamtkStatic(const SiteRequest& r) {
    auto uamtk = r.cookies.find("uamtk");
    const bool valid = uamtk != r.cookies.end() && m_passport.Holds(uamtk->second);
    SiteAnswer answer =
        valid ? PassportAnswer(ojson{{"result_message", "验证通过"}, {"result_code", 0}})
              : PassportAnswer(ojson{{"result_message", "用户未登录"}, {"result_code", 1}});
    if (!r.cookies.count("_passport_session")) {
        answer.setCookies.push_back("_passport_session=" + RandomHex(32) + kPassportPath);
        answer.setCookies.push_back("BIGipServerpassport=887619850.50215.0000; Path=/");
    }
    return answer;
}

// --- QR login ---------------------------------------------------------------------------

SiteAnswer SiteState::CreateQr64(const SiteRequest& r) {
    if (FormValue(r.body, "appid") != "otn")
        return PassportAnswer(ojson{{"result_message", "参数错误"}, {"result_code", "1"}});
    const Passport::QrCode& code = m_passport.NewQr(NowMs());
    const std::string png = QrPng(code.uuid);
    ojson j;
    j["image"] = Base64(png);
    j["result_message"] = "生成二维码成功";
    j["result_code"] = "0";
    j["uuid"] = code.uuid;
    return PassportAnswer(j);
}

SiteAnswer SiteState::CheckQr(const SiteRequest& r) {
    Passport::QrCode* found = m_passport.FindQr(FormValue(r.body, "uuid"));
    if (!found || FormValue(r.body, "appid") != "otn")
        return PassportAnswer(ojson{{"result_code", "3"}, {"result_message", "二维码已过期"}});
    Passport::QrCode& code = *found;
    if (code.fault) {
        code.fault = false;
        return PassportAnswer(ojson{{"result_code", "5"}, {"result_message", "系统异常"}});
    }
    if (code.state != 2 && NowMs() - code.createdMs >= std::int64_t{m_scenario.qrSeconds} * 1000)
        code.state = 3;
    switch (code.state) {
    case 0:
    case 1:
        return PassportAnswer(ojson{{"result_message", "二维码状态查询成功"},
                                    {"result_code", std::to_string(code.state)}});
    case 2: {
        code.state = 3; // one login per code
        const std::string uamtk = m_passport.NewUamtk(code.account);
        SiteAnswer answer = PassportAnswer(
            ojson{{"result_message", "扫码登录成功"}, {"uamtk", uamtk}, {"result_code", "2"}});
        answer.setCookies.push_back("uamtk=" + uamtk + kPassportPath);
        return answer;
    }
    default:
        return PassportAnswer(ojson{{"result_code", "3"}, {"result_message", "二维码已过期"}});
    }
}

// --- the session steps after the passport -----------------------------------------------

SiteAnswer SiteState::UserLoginToday(const SiteRequest& r) {
    SiteAnswer answer = Html("");
    Session* session = LoggedIn(r);
    if (!session) {
        Redirect302(answer, "/otn/passport?redirect=/otn/login/userLogin");
        return answer;
    }
    session->uKey = RandomHex(64);
    answer.setCookies.push_back("uKey=" + session->uKey);
    Redirect302(answer, "/otn/view/index.html");
    return answer;
}

SiteAnswer SiteState::PassportPage(const SiteRequest& r) {
    SiteAnswer answer = Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                             "<title>铁路客户服务中心</title></head>\n"
                             "<body><script>var redirect='/otn/login/userLogin';</script>"
                             "</body></html>\n");
    // Gives the client a session cookie before the token exchange, so that UamAuthClient can fill
    // this session rather than open another.
    if (!FindSession(r))
        NewSession(answer);
    return answer;
}

SiteAnswer SiteState::AuthUamtk(const SiteRequest& r) {
    auto cookie = r.cookies.find("uamtk");
    if (cookie == r.cookies.end() || !m_passport.Holds(cookie->second) ||
        FormValue(r.body, "appid") != "otn")
        return PassportAnswer(ojson{{"result_message", "用户未登录"}, {"result_code", 1}});
    const std::string account = *m_passport.TakeUamtk(cookie->second);
    const std::string uamtk = m_passport.NewUamtk(account);
    const std::string apptk = m_passport.NewAppTicket(account);
    SiteAnswer answer = PassportAnswer(ojson{{"apptk", nullptr},
                                             {"result_message", "验证通过"},
                                             {"result_code", 0},
                                             {"newapptk", apptk}});
    answer.setCookies.push_back("uamtk=" + uamtk + kPassportPath);
    return answer;
}

SiteAnswer SiteState::UamAuthClient(const SiteRequest& r) {
    const std::optional<std::string> ticketOf = m_passport.TakeAppTicket(FormValue(r.body, "tk"));
    if (!ticketOf)
        return Json(Dump(ojson{{"result_code", 2}, {"result_message", "用户未登录"}}));
    const std::string account = *ticketOf;
    SiteAnswer answer;
    Session* session = FindSession(r);
    if (!session)
        session = &NewSession(answer);
    session->account = account;
    session->tk = SiteToken(38);
    session->today = true;
    session->captchaPassed = false;
    const Account* holder = FindAccount(account);
    const std::string name =
        holder && !holder->passengers.empty() ? holder->passengers[0].name : account;
    answer.body = Dump(ojson{{"result_code", 0},
                             {"result_message", "验证通过"},
                             {"username", name},
                             {"apptk", session->tk}});
    answer.setCookies.push_back("tk=" + session->tk + "; Path=/otn");
    return answer;
}

SiteAnswer SiteState::IndexPage(const SiteRequest&) {
    return Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                "<title>中国铁路12306</title></head>\n<body><div id=\"index\">欢迎</div>"
                "</body></html>\n");
}

SiteAnswer SiteState::InitMy12306Api(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    // A visitor who is not logged in gets an HTML page with a script redirect and not a JSON
    // envelope, so a client has to check the kind of answer before parsing it.
    if (!session)
        return Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" /></head><body>"
                    "<script>window.location.href='/otn/login/init';</script></body></html>\n");
    const Account* account = FindAccount(session->account);
    const Passenger* self =
        account && !account->passengers.empty() ? &account->passengers[0] : nullptr;
    ojson data;
    data["user_name"] = self ? self->name : session->account;
    data["user_regard"] = std::string(self && self->sexCode == "F" ? "女士" : "先生") + ",您好！";
    data["member_status"] = "0";
    data["isSuperUser"] = "N";
    return Json(Envelope(true, data));
}

// --- password + SMS ---------------------------------------------------------------------

SiteAnswer SiteState::CheckLoginVerify(const SiteRequest& r) {
    const Account* account = FindAccount(FormValue(r.body, "username"));
    // An unknown name gets the usual answer: the site does not tell which names exist.
    return PassportAnswer(ojson{{"result_message", ""},
                                {"login_check_code", account ? account->loginCheckCode : "3"},
                                {"result_code", 0}});
}

SiteAnswer SiteState::GetMessageCode(const SiteRequest& r) {
    const Account* account = FindAccount(FormValue(r.body, "username"));
    const std::string castNum = FormValue(r.body, "castNum");
    if (!account || account->mobile.empty() || castNum.size() != 4 ||
        LastFour(castNum) != LastFour(account->idNo))
        return PassportAnswer(
            ojson{{"result_message", "用户名或证件号码后4位输入错误！"}, {"result_code", 11}});
    const std::int64_t now = NowMs();
    Passport::SmsCode& sent = m_passport.CodeSentTo(account->user);
    if (sent.sentMs != 0 && now - sent.sentMs < kSmsResendMs)
        return PassportAnswer(
            ojson{{"result_message", "获取验证码过于频繁，请稍后再试！"}, {"result_code", 6}});
    sent.code = RandomDigits(6);
    sent.sentMs = now;
    const std::string text = "【铁路客服】验证码：" + sent.code +
                             "。您正在使用短信验证码登录12306，5分钟内有效，请勿泄露。";
    m_smsInbox.push_back(json{
        {"account", "12306"}, {"mobile", account->mobile}, {"content", text}, {"timeMs", now}});
    if (m_smsPrinter)
        m_smsPrinter("SMS to " + account->mobile + ": " + text);
    return PassportAnswer(ojson{{"result_message", "获取手机验证码成功！"}, {"result_code", 0}});
}

SiteAnswer SiteState::PassportLogin(const SiteRequest& r) {
    const Account* account = FindAccount(FormValue(r.body, "username"));
    const auto password = DecryptLoginPassword(FormValue(r.body, "password"));
    if (FormValue(r.body, "appid") != "otn" || !account || !password ||
        *password != account->password)
        return PassportAnswer(
            ojson{{"result_message", "用户名或密码错误。如果输错次数超过4次，用户将被锁定。"},
                  {"result_code", 1}});
    const std::string mode = FormValue(r.body, "checkMode");
    const std::string& kind = account->loginCheckCode;
    const bool slide = kind == "2" || (kind == "1" && mode == "1");
    if (slide && (FormValue(r.body, "sessionId").empty() || FormValue(r.body, "sig").empty()))
        return PassportAnswer(ojson{{"result_message", "请完成滑动验证！"}, {"result_code", 1}});
    if (kind == "3" || (kind == "1" && !slide)) {
        Passport::SmsCode* sent = m_passport.FindCodeSentTo(account->user);
        const std::string randCode = FormValue(r.body, "randCode");
        if (mode != "0" || !sent || sent->code.empty() || randCode != sent->code ||
            NowMs() - sent->sentMs > kSmsCodeMs)
            return PassportAnswer(
                ojson{{"result_message", "短信验证码错误！"}, {"result_code", 1}});
        sent->code.clear(); // one login per code
    }
    if (account->passwordExpired)
        return PassportAnswer(ojson{{"result_message", "您的密码很久没有修改了，为降低安全风险，"
                                                       "请您重新设置密码后再登录。"},
                                    {"result_code", 101}});
    if (account->loginControl != 0)
        return PassportAnswer(
            ojson{{"result_message", ControlMessage(account->loginControl, account->mobile)},
                  {"result_code", account->loginControl}});
    const std::string uamtk = m_passport.NewUamtk(account->user);
    SiteAnswer answer =
        PassportAnswer(ojson{{"result_message", "登录成功"}, {"uamtk", uamtk}, {"result_code", 0}});
    answer.setCookies.push_back("uamtk=" + uamtk + kPassportPath);
    return answer;
}

} // namespace ta::sim
