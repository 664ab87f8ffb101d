// Today's site is as strict as the 2024 browser capture: the order steps' fields in the browser's
// order, its headers for each page, one browser per session. A request the browser would not
// have sent is refused with the step's own envelope, the reason kept for the request log.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <vector>

namespace ta::sim {

namespace {

enum class Kind {
    Xhr,  // an XMLHttpRequest of the page named as referer
    Page, // a page the browser opens with a form post
};
enum class Envelope { Messages, ErrMsg, Passport };

struct StepRule {
    const char* path;
    Kind kind;
    const char* referer; // path (and query) of the page the step is sent from
    std::vector<const char*> keys;
    Envelope envelope;
};

// The order steps, from the query page and the order page.
const std::vector<StepRule>& OrderRules() {
    static const std::vector<StepRule> rules = {
        {"/otn/login/checkUser",
         Kind::Xhr,
         "/otn/leftTicket/init",
         {"_json_att"},
         Envelope::Messages},
        {"/otn/leftTicket/submitOrderRequest",
         Kind::Xhr,
         "/otn/leftTicket/init",
         {"secretStr", "train_date", "back_train_date", "tour_flag", "purpose_codes",
          "query_from_station_name", "query_to_station_name", "bed_level_info",
          "seat_discount_info", "undefined"},
         Envelope::Messages},
        {"/otn/confirmPassenger/initDc",
         Kind::Page,
         "/otn/leftTicket/init",
         {"_json_att"},
         Envelope::Messages},
        {"/otn/confirmPassenger/checkOrderInfo",
         Kind::Xhr,
         "/otn/confirmPassenger/initDc",
         {"cancel_flag", "bed_level_order_num", "passengerTicketStr", "oldPassengerStr",
          "tour_flag", "whatsSelect", "sessionId", "sig", "scene", "_json_att",
          "REPEAT_SUBMIT_TOKEN"},
         Envelope::ErrMsg},
        {"/otn/confirmPassenger/getQueueCount",
         Kind::Xhr,
         "/otn/confirmPassenger/initDc",
         {"train_date", "train_no", "stationTrainCode", "seatType", "fromStationTelecode",
          "toStationTelecode", "leftTicket", "purpose_codes", "train_location", "_json_att",
          "REPEAT_SUBMIT_TOKEN"},
         Envelope::Messages},
        {"/otn/confirmPassenger/confirmSingleForQueue",
         Kind::Xhr,
         "/otn/confirmPassenger/initDc",
         {"passengerTicketStr", "oldPassengerStr", "purpose_codes", "key_check_isChange",
          "leftTicketStr", "train_location", "choose_seats", "seatDetailType", "is_jy", "is_cj",
          "encryptedData", "whatsSelect", "roomType", "dwAll", "_json_att", "REPEAT_SUBMIT_TOKEN"},
         Envelope::ErrMsg},
        {"/otn/basedata/log",
         Kind::Xhr,
         "/otn/confirmPassenger/initDc",
         {"type", "_json_att", "REPEAT_SUBMIT_TOKEN"},
         Envelope::Messages},
        {"/otn/confirmPassenger/queryOrderWaitTime",
         Kind::Xhr,
         "/otn/confirmPassenger/initDc",
         {"random", "tourFlag", "_json_att", "REPEAT_SUBMIT_TOKEN"},
         Envelope::Messages},
        {"/otn/confirmPassenger/resultOrderForDcQueue",
         Kind::Xhr,
         "/otn/confirmPassenger/initDc",
         {"orderSequence_no", "_json_att", "REPEAT_SUBMIT_TOKEN"},
         Envelope::Messages},
    };
    return rules;
}

// The login page's passport steps (site script login_new.js, the 2024 capture).
const std::vector<StepRule>& PassportRules() {
    static const std::vector<StepRule> rules = {
        {"/passport/web/auth/uamtk-static",
         Kind::Xhr,
         "/otn/resources/login.html",
         {"appid"},
         Envelope::Passport},
        {"/passport/web/create-qr64",
         Kind::Xhr,
         "/otn/resources/login.html",
         {"appid"},
         Envelope::Passport},
        {"/passport/web/checkqr",
         Kind::Xhr,
         "/otn/resources/login.html",
         {"RAIL_DEVICEID", "RAIL_EXPIRATION", "uuid", "appid"},
         Envelope::Passport},
        {"/passport/web/checkLoginVerify",
         Kind::Xhr,
         "/otn/resources/login.html",
         {"username", "appid"},
         Envelope::Passport},
        {"/passport/web/getMessageCode",
         Kind::Xhr,
         "/otn/resources/login.html",
         {"appid", "username", "castNum"},
         Envelope::Passport},
        {"/passport/web/login",
         Kind::Xhr,
         "/otn/resources/login.html",
         {"sessionId", "sig", "if_check_slide_passcode_token", "scene", "checkMode", "randCode",
          "username", "password", "appid"},
         Envelope::Passport},
        {"/passport/web/auth/uamtk", Kind::Xhr, "/otn/passport", {"appid"}, Envelope::Passport},
    };
    return rules;
}

const StepRule* RuleFor(const std::string& path) {
    for (const auto* rules : {&OrderRules(), &PassportRules()})
        for (const StepRule& rule : *rules)
            if (path == rule.path)
                return &rule;
    return nullptr;
}

SiteAnswer Refused(Envelope envelope, const std::string& reason) {
    SiteAnswer answer = envelope == Envelope::ErrMsg
                            ? OrderRefusal("订票失败，很抱歉！网络忙，请关闭窗口稍后再试。")
                        : envelope == Envelope::Passport
                            ? Json(Dump(ojson{{"result_message", "系统异常"}, {"result_code", 5}}))
                            : Json(Refusal(kBusy));
    answer.reason = reason;
    return answer;
}

// The path (and query) of a Referer that points at this site; empty when it points elsewhere.
std::string RefererPath(const SiteRequest& r) {
    const std::string referer = r.Header("referer");
    const std::string origin = r.Header("origin");
    const std::size_t scheme = referer.find("://");
    if (scheme == std::string::npos)
        return {};
    const std::size_t path = referer.find('/', scheme + 3);
    if (path == std::string::npos)
        return {};
    // A POST names its origin, which must be the referer's.
    if (r.method == "POST" && referer.compare(0, path, origin) != 0)
        return {};
    return referer.substr(path);
}

// Why the headers are not the browser's for this kind of request; empty when they are.
std::string HeaderFault(const SiteRequest& r, Kind kind, const std::string& referer) {
    if (r.method == "POST" && r.Header("origin").empty())
        return "no Origin header on a POST";
    if (!RefererPath(r).starts_with(referer))
        return "Referer is not the page " + referer + " of this site";
    if (r.Header("sec-fetch-site") != "same-origin")
        return "Sec-Fetch-Site is not same-origin";
    if (kind == Kind::Xhr) {
        if (r.Header("x-requested-with") != "XMLHttpRequest")
            return "X-Requested-With is not XMLHttpRequest";
        if (r.Header("sec-fetch-mode") != "cors" || r.Header("sec-fetch-dest") != "empty")
            return "Sec-Fetch-Mode/Dest are not those of an XMLHttpRequest (cors, empty)";
    } else {
        if (!r.Header("x-requested-with").empty())
            return "a page the browser opens carries X-Requested-With";
        if (r.Header("sec-fetch-mode") != "navigate" || r.Header("sec-fetch-dest") != "document")
            return "Sec-Fetch-Mode/Dest are not those of a page (navigate, document)";
    }
    return {};
}

// Why the keys are not the browser's, in its order; empty when they are.
std::string KeyFault(const FormFields& fields, const std::vector<const char*>& keys) {
    std::vector<std::string> sent;
    for (const auto& [key, value] : fields)
        sent.push_back(key);
    std::vector<std::string> wanted(keys.begin(), keys.end());
    if (sent == wanted)
        return {};
    std::string text = "fields are not the browser's (";
    for (std::size_t i = 0; i < wanted.size(); ++i)
        text += (i ? "," : "") + wanted[i];
    text += ") but (";
    for (std::size_t i = 0; i < sent.size(); ++i)
        text += (i ? "," : "") + sent[i];
    return text + ")";
}

} // namespace

std::string BrowserStepFault(const SiteRequest& r, bool page, const std::string& referer,
                             const std::vector<const char*>& keys) {
    if (std::string fault = HeaderFault(r, page ? Kind::Page : Kind::Xhr, referer); !fault.empty())
        return fault;
    return KeyFault(r.method == "GET" ? r.query : r.body, keys);
}

std::optional<SiteAnswer> SiteState::TodayBrowserRefusal(const SiteRequest& r, Session* session) {
    // One browser per session: the User-Agent it came with.
    const std::string agent = r.Header("user-agent");
    if (agent.empty()) {
        SiteAnswer answer = Json(Refusal("非法请求"));
        answer.reason = "no User-Agent";
        return answer;
    }
    if (session) {
        if (session->userAgent.empty())
            session->userAgent = agent;
        else if (session->userAgent != agent) {
            SiteAnswer answer = Json(Refusal("非法请求"));
            answer.reason = "User-Agent changed within the session: \"" + session->userAgent +
                            "\", now \"" + agent + "\"";
            return answer;
        }
    }
    if (r.path.starts_with("/otn/leftTicket/query")) {
        std::string fault = HeaderFault(r, Kind::Xhr, "/otn/leftTicket/init");
        if (fault.empty() &&
            (r.Header("if-modified-since") != "0" || r.Header("cache-control") != "no-cache"))
            fault = "the query lacks If-Modified-Since: 0 and Cache-Control: no-cache";
        if (!fault.empty()) {
            SiteAnswer answer = Json(Refusal("网络可能存在问题，请您重试一下！"));
            answer.reason = fault;
            return answer;
        }
        return std::nullopt;
    }
    const StepRule* rule = RuleFor(r.path);
    if (!rule)
        return std::nullopt;
    if (std::string fault = HeaderFault(r, rule->kind, rule->referer); !fault.empty())
        return Refused(rule->envelope, r.path + ": " + fault);
    const FormFields& fields = r.method == "GET" ? r.query : r.body;
    if (std::string fault = KeyFault(fields, rule->keys); !fault.empty())
        return Refused(rule->envelope, r.path + ": " + fault);
    return std::nullopt;
}

std::optional<SiteAnswer> SiteState::PassportBrowserRefusal(const SiteRequest& r) {
    const StepRule* rule = RuleFor(r.path);
    if (!rule || rule->envelope != Envelope::Passport)
        return std::nullopt;
    if (r.Header("user-agent").empty())
        return Refused(rule->envelope, r.path + ": no User-Agent");
    if (std::string fault = HeaderFault(r, rule->kind, rule->referer); !fault.empty())
        return Refused(rule->envelope, r.path + ": " + fault);
    if (std::string fault = KeyFault(r.body, rule->keys); !fault.empty())
        return Refused(rule->envelope, r.path + ": " + fault);
    return std::nullopt;
}

std::optional<SiteAnswer> SiteState::CookiePathRefusal(const SiteRequest& r) {
    static const char* const kPassportOnly[] = {"_passport_session", "uamtk"};
    static const char* const kOtnOnly[] = {"JSESSIONID", "tk"};
    std::string stray;
    if (r.path.starts_with("/otn/")) {
        // Only a session logged in through the passport is held to it: the 2018 login of a
        // forced road sets uamtk for every path.
        Session* session = FindSession(r);
        if (session && session->today)
            for (const char* name : kPassportOnly)
                if (r.cookies.count(name))
                    stray = name;
    } else if (r.path.starts_with("/passport/")) {
        for (const char* name : kOtnOnly)
            if (r.cookies.count(name))
                stray = name;
    }
    if (stray.empty())
        return std::nullopt;
    SiteAnswer answer = r.path.starts_with("/passport/")
                            ? Json(Dump(ojson{{"result_message", "系统错误"}, {"result_code", 5}}))
                            : Json(Refusal("非法请求"));
    answer.reason = "cookie " + stray + " sent to " + r.path + ", outside its Path";
    return answer;
}

std::optional<SiteAnswer> SiteState::TodayFormRefusal(const SiteRequest& r, Session& session,
                                                      TokenState* token) {
    const StepRule* rule = RuleFor(r.path);
    if (!rule || !session.today)
        return std::nullopt;
    auto refuse = [&](const std::string& reason) { return Refused(rule->envelope, reason); };
    if (r.path == "/otn/confirmPassenger/getQueueCount" && token && token->context) {
        const OrderContext& context = *token->context;
        const std::string rawDate = [&] {
            for (const auto& [key, value] : r.rawBody)
                if (key == "train_date")
                    return value;
            return std::string();
        }();
        if (rawDate != BrowserQueueDate(context.date))
            return refuse("getQueueCount: train_date \"" + rawDate +
                          "\" is not the browser's Date.toString() \"" +
                          BrowserQueueDate(context.date) + "\"");
        if (FormValue(r.body, "leftTicket") != token->leftTicketStr)
            return refuse("getQueueCount: leftTicket is not the order page's leftTicketStr "
                          "encoded twice");
        if (FormValue(r.body, "fromStationTelecode") != context.from ||
            FormValue(r.body, "toStationTelecode") != context.to)
            return refuse("getQueueCount: the stations are not the order's");
        if (FormValue(r.body, "purpose_codes") != "00")
            return refuse("getQueueCount: purpose_codes is not 00");
        const std::string seat = Split(token->passengerTicketStr, ',').front();
        if (FormValue(r.body, "seatType") != seat)
            return refuse("getQueueCount: seatType is not the checked order's " + seat);
    }
    if (r.path == "/otn/confirmPassenger/confirmSingleForQueue" && token) {
        if (!token->counted)
            return refuse("confirmSingleForQueue before getQueueCount");
        if (FormValue(r.body, "train_location") != token->location)
            return refuse("confirmSingleForQueue: train_location is not the order page's");
        if (FormValue(r.body, "purpose_codes") != "00" || FormValue(r.body, "is_jy") != "N" ||
            FormValue(r.body, "is_cj") != "Y" || FormValue(r.body, "roomType") != "00" ||
            FormValue(r.body, "dwAll") != "N")
            return refuse("confirmSingleForQueue: a fixed field is not the browser's");
    }
    if (r.path == "/otn/confirmPassenger/checkOrderInfo" &&
        (FormValue(r.body, "cancel_flag") != "2" || FormValue(r.body, "tour_flag") != "dc" ||
         FormValue(r.body, "bed_level_order_num") != std::string(30, '0')))
        return refuse("checkOrderInfo: a fixed field is not the browser's");
    if (r.path == "/otn/basedata/log" && FormValue(r.body, "type") != "dc")
        return refuse("basedata/log: type is not dc");
    if (r.path == "/otn/confirmPassenger/queryOrderWaitTime" && token && !token->logged)
        return refuse("queryOrderWaitTime before basedata/log");
    return std::nullopt;
}

} // namespace ta::sim
