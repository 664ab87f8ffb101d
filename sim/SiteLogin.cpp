// The simulated site: login, captcha check, order page and passengers.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

// --- login ------------------------------------------------------------------------------

SiteAnswer SiteState::LoginInit(const SiteRequest& r) {
    SiteAnswer answer = Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                             "<title>登录 | 客运服务 | 铁路客户服务中心</title></head>\n"
                             "<body><div id=\"login\">登录</div></body></html>\n");
    // A browser that already has a session keeps it, along with its captcha and login. NewSession
    // is handed the answer, so the page has to be built first.
    if (!FindSession(r))
        NewSession(answer);
    return answer;
}

// The session ends: its cookie opens nothing any more. Back to the login page.
SiteAnswer SiteState::LoginOut(const SiteRequest& r) {
    if (const Session* session = FindSession(r))
        m_sessions.erase(session->id);
    SiteAnswer answer;
    answer.status = 302;
    answer.contentType = "text/html;charset=utf-8";
    answer.headers.emplace_back("Location",
                                m_scenario.today ? "/otn/resources/login.html" : "/otn/login/init");
    return answer;
}

// The verdict goes two ways: to the client in msg, as the text TRUE or FALSE, and to
// session->captchaPassed, which LoginSuggest demands. Status is true and result is "1" even for a
// wrong pick.
SiteAnswer SiteState::CheckRandCode(const SiteRequest& r) {
    Session* session = FindSession(r);
    bool right = false;
    if (session && session->captcha) {
        // Sets are compared whole, so the order of the picks does not matter, but one tile too few
        // or too many fails. With captchaCheck off, the left side of the || decides and randCode
        // is not parsed at all.
        std::set<int> tiles;
        right = !m_scenario.captchaCheck || (TilesOf(FormValue(r.body, "randCode"), tiles) &&
                                             tiles == session->captcha->answer);
        if (!right)
            session->captcha.reset(); // one try per picture
    } else if (session && !m_scenario.captchaCheck) {
        // With the check switched off, a session that has no picture passes too.
        right = true;
    }
    // Written on each try, so a wrong pick also takes back an earlier pass.
    if (session)
        session->captchaPassed = right;
    return Json(Envelope(true, ojson{{"result", "1"}, {"msg", right ? "TRUE" : "FALSE"}}));
}

SiteAnswer SiteState::LoginSuggest(const SiteRequest& r) {
    Session* session = FindSession(r);
    if (!session || !session->captchaPassed)
        return Json(Refusal("验证码不正确！"));
    // The pass and its picture are used up before the account is looked up. A wrong name or
    // password therefore costs the captcha, and the client must go through CheckRandCode again.
    session->captchaPassed = false;
    session->captcha.reset();
    const Account* account = FindAccount(FormValue(r.body, "loginUserDTO.user_name"));
    if (!account)
        return LoginRefusal("登录名不存在。");
    if (account->password != FormValue(r.body, "userDTO.password"))
        return LoginRefusal("密码输入错误。如果输错次数超过4次，用户将被锁定。");
    // Clearing today puts the session on the older forms: unmasked document numbers, eight fields
    // per ticket entry and no slide variable on the order page. tk is emptied here and issued by
    // UserLogin, which needs the uamtk set below.
    session->account = account->user;
    session->today = false;
    session->uamtk = RandomHex(40);
    session->tk.clear();
    SiteAnswer answer = Json(Envelope(true, ojson{{"loginCheck", "Y"}}));
    answer.setCookies.push_back("uamtk=" + session->uamtk);
    return answer;
}

// Second half of the login: trades the uamtk for a tk cookie. Without a login the same page goes
// out, only without cookies. The session keeps its uamtk, so loading the page again issues a new
// tk in place of the last one.
SiteAnswer SiteState::UserLogin(const SiteRequest& r) {
    Session* session = FindSession(r);
    SiteAnswer answer = Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                             "<title>我的12306 | 客运服务 | 铁路客户服务中心</title></head>\n"
                             "<body><div id=\"my12306page\">欢迎您登录12306</div></body></html>\n");
    if (session && !session->account.empty() && !session->uamtk.empty()) {
        session->tk = RandomHex(43);
        answer.setCookies.push_back("tk=" + session->tk);
        answer.setCookies.push_back("uamtk=deleted");
    }
    return answer;
}

// Computed from the salt, document number and name each time, so nothing has to be stored to
// recognise it when it returns in an order form. The tag between salt and value makes the first
// half differ from passenger_uuid, which hashes the same number under another tag.
std::string SiteState::AllEncStr(const Passenger& p) const {
    return Md5Hex(m_salt + "|e|" + p.idNo) + Md5Hex(m_salt + "|f|" + p.name);
}

// Finds the account's passenger described by one split ticket entry: t[3] name, t[4] document
// type, t[5] document number. Sizes are not checked here, so the caller must ensure nine fields
// for today and at least six otherwise; CheckOrderInfo does so. The result points into
// account->passengers and lasts only as long as that list is unchanged.
const Passenger* SiteState::TicketPassenger(const Account* account,
                                            const std::vector<std::string>& t, bool today) const {
    if (!account)
        return nullptr;
    for (const auto& p : account->passengers) {
        if (p.name != t[3] || p.idTypeCode != t[4])
            continue;
        // Masked numbers can be the same for two people, so today's form must also match the
        // mobile and allEncStr. The older form carries the full number, and its mobile is not
        // compared.
        if (today
                ? (t[5] == MaskIdNo(p.idNo) && t[6] == MaskMobile(p.mobile) && t[8] == AllEncStr(p))
                : t[5] == p.idNo)
            return &p;
    }
    return nullptr;
}

// --- passengers -------------------------------------------------------------------------

SiteAnswer SiteState::InitDc(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    if (session->today && m_scenario.refuseClient == "initDc") {
        // As the site answered plain clients in 2026: its error page, on another host.
        SiteAnswer answer = Html("<html><body>error</body></html>");
        answer.status = 302;
        answer.headers.emplace_back("Location",
                                    "https://www.12306.cn/mormhweb/logFiles/error.html");
        answer.reason = "refuseClient: this client is refused at initDc";
        return answer;
    }
    std::string token = RandomHex(32);
    TokenState state;
    state.context = session->pending;
    state.leftTicketStr = RandomHex(48) + "%3D";
    state.keyCheck = RandomHex(56);
    std::transform(state.keyCheck.begin(), state.keyCheck.end(), state.keyCheck.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (m_scenario.tokenPolicy == "latest") {
        // keep confirmed tokens: their queue polls must still work
        for (auto it = session->tokens.begin(); it != session->tokens.end();)
            it = it->second.confirmed ? std::next(it) : session->tokens.erase(it);
    }
    session->tokens[token] = state;
    session->tokenOrder.push_back(token);
    while (session->tokenOrder.size() > kRecentTokens) {
        session->tokens.erase(session->tokenOrder.front());
        session->tokenOrder.pop_front();
    }

    InitDcValues values;
    values.token = token;
    values.leftTicketStr = state.leftTicketStr;
    values.keyCheckIsChange = state.keyCheck;
    values.realName = session->account;
    if (session->today)
        values.slidePasscode = m_scenario.slidePasscode ? "1" : "0";
    if (state.context) {
        const TrainSpec& train = m_scenario.trains[state.context->train];
        values.trainDateMs = std::to_string(ChinaMidnightMs(state.context->date).value_or(0));
        // the site writes this one as yyyyMMdd
        values.trainDateDigits = Compact(state.context->date);
        values.trainCode = train.code;
        values.trainNo = train.trainNo;
        values.fromCode = train.from;
        values.toCode = train.to;
        values.fromName = StationName(m_scenario, train.from);
        values.toName = StationName(m_scenario, train.to);
        values.depart = train.depart;
        values.arrive = train.arrive;
        values.duration = train.duration;
        values.location = session->today ? train.pageLocation : train.location;
        session->tokens[token].location = values.location;
        values.purpose = state.context->purpose == "0X00" ? "0X00" : "00";
    }
    return Html(InitDcPage(values, state.context.has_value()));
}

// One passenger of the list; today's list masks the documents and adds its own fields.
nlohmann::ordered_json SiteState::PassengerJson(const Passenger& p, int index, std::size_t total,
                                                bool today) const {
    ojson j;
    j["code"] = std::to_string(index + 1);
    j["passenger_name"] = p.name;
    j["sex_code"] = p.sexCode;
    j["sex_name"] = p.sexName;
    j["born_date"] = p.bornDate;
    j["country_code"] = "CN";
    j["passenger_id_type_code"] = p.idTypeCode;
    j["passenger_id_type_name"] = p.idTypeName;
    j["passenger_id_no"] = today ? MaskIdNo(p.idNo) : p.idNo;
    j["passenger_type"] = p.type;
    j["passenger_flag"] = "0";
    j["passenger_type_name"] = p.typeName;
    j["mobile_no"] = today ? MaskMobile(p.mobile) : p.mobile;
    j["phone_no"] = p.phone;
    j["email"] = p.email;
    j["address"] = "";
    j["postalcode"] = "";
    j["first_letter"] = "";
    j["recordCount"] = std::to_string(total);
    j["total_times"] = "99";
    j["index_id"] = std::to_string(index);
    j["gat_born_date"] = "";
    j["gat_valid_date_start"] = "";
    j["gat_valid_date_end"] = "";
    j["gat_version"] = "";
    if (today) {
        // what the 2024 list adds; allEncStr stands for the person in the order forms
        j["allEncStr"] = AllEncStr(p);
        j["isUserSelf"] = index == 0 ? "Y" : "N";
        j["passenger_uuid"] = Md5Hex(m_salt + "|u|" + p.idNo);
        j["is_buy_ticket"] = "N";
        j["temporay_age60"] = "N";
        j["if_receive"] = "Y";
    }
    return j;
}

SiteAnswer SiteState::PassengerDTOs(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    // Today's pages list the passengers outside an order too: no order page, no token.
    const bool outsideOrder = session->today && r.body.empty();
    if (!outsideOrder && !Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN")))
        return Json(Refusal(kBusy));
    const Account* account = FindAccount(session->account);
    ojson list = ojson::array();
    int index = 0;
    const std::size_t total = account ? account->passengers.size() : 0;
    if (account)
        for (const auto& p : account->passengers) {
            list.push_back(PassengerJson(p, index, total, session->today));
            ++index;
        }
    ojson data;
    data["notify_for_gat"] = "";
    data["isExist"] = true;
    data["exMsg"] = "";
    data["two_isOpenClick"] = ojson::array({"93", "95", "97", "99"});
    data["other_isOpenClick"] = ojson::array({"91", "93", "98", "99", "95", "97"});
    data["normal_passengers"] = list;
    data["dj_passengers"] = ojson::array();
    return Json(Envelope(true, data));
}

} // namespace ta::sim
