#include "SiteState.h"

#include "SiteAnswers.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

constexpr std::size_t kRecentTokens = 64;
const char* const kNotLoggedIn = "用户未登录";
const char* const kExpiredTicket = "车票信息已过期，请重新查询最新车票信息";
const char* const kBusy = "系统忙，请稍后重试";

SiteAnswer Json(std::string body) {
    SiteAnswer answer;
    answer.body = std::move(body);
    return answer;
}

SiteAnswer Html(std::string body) {
    SiteAnswer answer;
    answer.body = std::move(body);
    answer.contentType = "text/html;charset=UTF-8";
    return answer;
}

// The login refusal keeps status true and an empty data object, as the site sends it.
SiteAnswer LoginRefusal(const std::string& reason) {
    ojson j;
    j["validateMessagesShowId"] = "_validatorMessage";
    j["status"] = true;
    j["httpstatus"] = 200;
    j["data"] = ojson::object();
    j["messages"] = ojson::array({reason});
    j["validateMessages"] = ojson::object();
    SiteAnswer answer;
    answer.body = Dump(j);
    return answer;
}

SiteAnswer OrderRefusal(const std::string& reason) {
    return Json(Envelope(true, ojson{{"errMsg", reason}, {"submitStatus", false}}));
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    std::stringstream stream(text);
    while (std::getline(stream, piece, separator))
        pieces.push_back(piece);
    if (!text.empty() && text.back() == separator)
        pieces.emplace_back();
    return pieces;
}

std::string Compact(const std::string& date) { // yyyy-MM-dd -> yyyyMMdd
    std::string out;
    for (char c : date)
        if (c != '-')
            out.push_back(c);
    return out;
}

bool IsSleeper(const std::string& code) {
    return code == "4" || code == "3" || code == "6" || code == "A" || code == "5";
}

std::string TicketTypeName(const std::string& code) {
    if (code == "2")
        return "儿童票";
    if (code == "3")
        return "学生票";
    if (code == "4")
        return "残军票";
    return "成人票";
}

std::string DefaultPrice(const std::string& code) {
    static const std::map<std::string, std::string> prices = {
        {"9", "1748.0"}, {"P", "1100.0"}, {"M", "933.0"}, {"O", "553.0"}, {"A", "1210.0"},
        {"6", "820.5"},  {"4", "476.5"},  {"5", "610.0"}, {"3", "304.5"}, {"2", "260.0"},
        {"1", "177.5"},  {"W", "177.5"},  {"QT", "120.0"}};
    auto it = prices.find(code);
    return it == prices.end() ? "100.0" : it->second;
}

} // namespace

SiteState::SiteState(Scenario scenario) {
    m_routes = {
        {"/otn/login/init", &SiteState::LoginInit},
        {"/otn/passcodeNew/checkRandCodeAnsyn", &SiteState::CheckRandCode},
        {"/otn/login/loginAysnSuggest", &SiteState::LoginSuggest},
        {"/otn/login/userLogin", &SiteState::UserLogin},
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
    };
    Load(std::move(scenario));
}

void SiteState::Load(Scenario scenario) {
    std::lock_guard lock(m_mutex);
    m_scenario = std::move(scenario);
    m_salt = RandomHex(16);
    m_sessions.clear();
    m_secrets.clear();
    m_days.clear();
    m_orders.clear();
    m_lastCaptchaSession.clear();
    // finished orders of the scenario, for the history query
    for (const auto& h : m_scenario.history) {
        auto train = std::find_if(m_scenario.trains.begin(), m_scenario.trains.end(),
                                  [&](const TrainSpec& t) { return t.code == h.train; });
        if (train == m_scenario.trains.end())
            continue;
        for (const auto& account : m_scenario.accounts) {
            auto p = std::find_if(account.passengers.begin(), account.passengers.end(),
                                  [&](const Passenger& x) { return x.name == h.passenger; });
            if (p == account.passengers.end())
                continue;
            Order order;
            order.sequenceNo = "E" + std::to_string(500000000 + ++m_orderSerial);
            order.account = account.user;
            order.date = h.date;
            order.train = static_cast<std::size_t>(train - m_scenario.trains.begin());
            const SeatClass* seatClass = SeatClassByKey(h.seat);
            order.seatCode = seatClass ? seatClass->code : "O";
            order.seatField = seatClass ? seatClass->field : 30;
            order.ticketType = h.ticketType;
            order.passenger = *p;
            order.coach = "05";
            order.seatName = IsSleeper(order.seatCode) ? "012号下铺" : "12A号";
            order.orderMs = LocalMidnightMs(h.orderDate).value_or(NowMs()) + 10 * 3600 * 1000;
            order.loseMs = order.orderMs + static_cast<std::int64_t>(m_scenario.payMinutes) * 60000;
            order.status = h.status == "cancelled" ? OrderStatus::Cancelled : OrderStatus::Paid;
            m_orders.push_back(order);
            break;
        }
    }
}

std::optional<SiteAnswer> SiteState::Handle(const SiteRequest& request) {
    if (request.path == "/otn/passcodeNew/getPassCodeNew") {
        Captcha captcha = MakeCaptcha(); // drawn outside the lock: it takes a few ms
        std::lock_guard lock(m_mutex);
        Settle();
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
    auto route = m_routes.find(request.path);
    if (route == m_routes.end())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    Settle();
    return (this->*(route->second))(request);
}

// --- sessions ---------------------------------------------------------------------------

SiteState::Session* SiteState::FindSession(const SiteRequest& r) {
    auto cookie = r.cookies.find("JSESSIONID");
    if (cookie == r.cookies.end())
        return nullptr;
    auto it = m_sessions.find(cookie->second);
    return it == m_sessions.end() ? nullptr : &it->second;
}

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
    answer.setCookies.push_back("JSESSIONID=" + id);
    answer.setCookies.push_back("BIGipServerotn=1257243146.50210.0000");
    return session;
}

const Account* SiteState::FindAccount(const std::string& user) const {
    for (const auto& account : m_scenario.accounts)
        if (account.user == user)
            return &account;
    return nullptr;
}

SiteState::TokenState* SiteState::Token(Session& session, const std::string& token) {
    auto it = session.tokens.find(token);
    return it == session.tokens.end() ? nullptr : &it->second;
}

// --- trains -----------------------------------------------------------------------------

SiteState::TrainDay& SiteState::Day(std::size_t train, const std::string& date) {
    auto key = std::make_pair(train, date);
    auto it = m_days.find(key);
    if (it != m_days.end())
        return it->second;
    const TrainSpec& spec = m_scenario.trains[train];
    TrainDay day;
    day.seats = spec.seats;
    day.fired.assign(spec.releases.size(), false);
    day.secretStr = Md5Hex(m_salt + "|s|" + spec.code + "|" + date) +
                    Md5Hex(m_salt + "|t|" + spec.code + "|" + date);
    day.leftTicket = Md5Hex(m_salt + "|y|" + spec.code + "|" + date);
    m_secrets[day.secretStr] = key;
    return m_days.emplace(key, std::move(day)).first->second;
}

void SiteState::ApplyReleases(std::size_t train, const std::string& date, TrainDay& day) {
    const TrainSpec& spec = m_scenario.trains[train];
    const std::int64_t now = NowMs();
    for (std::size_t k = 0; k < spec.releases.size(); ++k) {
        const sim::Release& release = spec.releases[k];
        if (day.fired[k] || (!release.date.empty() && release.date != date))
            continue;
        bool due = (release.afterQueries >= 0 && day.queries >= release.afterQueries) ||
                   (release.atMs >= 0 && now >= release.atMs);
        if (!due)
            continue;
        day.fired[k] = true;
        for (const auto& [field, added] : release.seats) {
            SeatValue& seat = day.seats[field];
            if (seat.kind != SeatValue::Count)
                seat = SeatValue{};
            seat.count = std::max(0, seat.count + added);
        }
    }
}

bool SiteState::RunsOn(const TrainSpec& train, const std::string& date) const {
    return train.dates.empty() ||
           std::find(train.dates.begin(), train.dates.end(), date) != train.dates.end();
}

bool SiteState::BeforeSaleOpens(const std::string& date) const {
    if (m_scenario.saleOpenTime.empty())
        return false;
    if (date != AddDays(Today(), m_scenario.presaleDays))
        return false;
    return SecondsOfDayNow() < ParseClock(m_scenario.saleOpenTime).value_or(0);
}

std::string SiteState::PresaleRefusal(const std::string& date, bool student) const {
    const std::string today = Today();
    if (date < today || date > AddDays(today, m_scenario.presaleDays))
        return "选择的查询日期不在预售日期范围内";
    if (student && !m_scenario.studentPeriods.empty()) {
        const std::string monthDay = date.substr(5);
        bool inside = false;
        for (const auto& [from, to] : m_scenario.studentPeriods)
            inside = inside || (from <= to ? (monthDay >= from && monthDay <= to)
                                           : (monthDay >= from || monthDay <= to));
        if (!inside)
            return "学生票的乘车时间为每年的暑假6月1日至9月30日、寒假12月1日至3月31日，目前不办理"
                   "学生票业务。";
    }
    return {};
}

std::string SiteState::Price(const TrainSpec& train, const std::string& seatCode) const {
    auto it = train.prices.find(seatCode);
    return it == train.prices.end() ? DefaultPrice(seatCode) : it->second;
}

// --- orders -----------------------------------------------------------------------------

bool SiteState::Ready(const Order& order) const {
    return order.status != OrderStatus::Queued;
}

void SiteState::GiveBack(Order& order) {
    TrainDay& day = Day(order.train, order.date);
    SeatValue& seat = day.seats[order.seatField];
    if (seat.kind != SeatValue::Count)
        seat = SeatValue{};
    ++seat.count;
}

void SiteState::Settle() {
    const std::int64_t now = NowMs();
    for (auto& order : m_orders) {
        if (order.status == OrderStatus::Queued && now >= order.orderMs + m_scenario.queueMs)
            order.status = OrderStatus::Unpaid;
        if (order.status == OrderStatus::Unpaid && now >= order.loseMs) {
            order.status = OrderStatus::Expired;
            GiveBack(order);
        }
    }
}

nlohmann::ordered_json SiteState::OrderJson(const Order& order) const {
    const TrainSpec& train = m_scenario.trains[order.train];
    const std::string fromName = StationName(m_scenario, train.from);
    const std::string toName = StationName(m_scenario, train.to);
    const SeatClass* seatClass = SeatClassByField(order.seatField);
    const std::string price = Price(train, order.seatCode);
    const long cents = std::lround(std::atof(price.c_str()) * 100);
    const bool unpaid = order.status == OrderStatus::Unpaid || order.status == OrderStatus::Queued;
    const char* statusName = "待支付";
    if (order.status == OrderStatus::Paid)
        statusName = "已支付";
    else if (order.status == OrderStatus::Cancelled)
        statusName = "已取消";
    else if (order.status == OrderStatus::Expired)
        statusName = "已超时";
    const std::string reserve = LocalDateTime(order.orderMs);
    const std::string lose = LocalDateTime(order.loseMs);
    const std::string dateTime = order.date + " " + train.depart;

    ojson station;
    station["trainDTO"] = ojson{{"train_no", train.trainNo}}; // train_no closes its object
    station["station_train_code"] = train.code;
    station["from_station_telecode"] = train.from;
    station["from_station_name"] = fromName;
    station["start_time"] = "1970-01-01 " + train.depart + ":00";
    station["to_station_telecode"] = train.to;
    station["to_station_name"] = toName;
    station["arrive_time"] = "1970-01-01 " + train.arrive + ":00";
    station["distance"] = "1318";
    ojson passenger;
    passenger["passenger_name"] = order.passenger.name;
    passenger["passenger_id_type_code"] = order.passenger.idTypeCode;
    passenger["passenger_id_type_name"] = order.passenger.idTypeName;
    passenger["passenger_id_no"] = order.passenger.idNo;
    passenger["total_times"] = "98";
    ojson ticket;
    ticket["stationTrainDTO"] = station;
    ticket["passengerDTO"] = passenger;
    ticket["ticket_no"] = order.sequenceNo + "1" + order.coach + "008B";
    ticket["sequence_no"] = order.sequenceNo;
    ticket["batch_no"] = "1";
    ticket["train_date"] = order.date + " 00:00:00";
    ticket["coach_no"] = order.coach;
    ticket["coach_name"] = order.coach;
    ticket["seat_no"] = "008B";
    ticket["seat_name"] = order.seatName;
    ticket["seat_flag"] = "0";
    ticket["seat_type_code"] = order.seatCode;
    ticket["seat_type_name"] = seatClass ? seatClass->name : "";
    ticket["ticket_type_code"] = order.ticketType;
    ticket["ticket_type_name"] = TicketTypeName(order.ticketType);
    ticket["reserve_time"] = reserve;
    ticket["limit_time"] = reserve;
    ticket["lose_time"] = lose;
    ticket["pay_limit_time"] = lose;
    ticket["ticket_price"] = cents;
    ticket["print_eticket_flag"] = "N";
    ticket["resign_flag"] = "4";
    ticket["return_flag"] = "N";
    ticket["confirm_flag"] = "N";
    ticket["pay_mode_code"] = "Y";
    ticket["ticket_status_code"] = unpaid ? "i" : "a";
    ticket["ticket_status_name"] = statusName;
    ticket["cancel_flag"] = unpaid ? "Y" : "N";
    ticket["amount_char"] = 0;
    ticket["trade_mode"] = "";
    ticket["start_train_date_page"] = dateTime;
    ticket["str_ticket_price_page"] = price;
    ticket["come_go_traveller_ticket_page"] = "N";
    ticket["return_deliver_flag"] = "N";
    ticket["deliver_fee_char"] = "";
    ticket["is_need_alert_flag"] = false;
    ticket["is_deliver"] = "N";
    ticket["dynamicProp"] = "";
    ticket["fee_char"] = "";
    ticket["insure_query_no"] = "";

    ojson o;
    o["sequence_no"] = order.sequenceNo;
    o["order_date"] = reserve;
    o["ticket_totalnum"] = 1;
    o["ticket_price_all"] = cents;
    o["cancel_flag"] = unpaid ? "Y" : "N";
    o["resign_flag"] = "4";
    o["return_flag"] = "N";
    o["print_eticket_flag"] = "N";
    o["pay_flag"] = unpaid ? "Y" : "N";
    o["pay_resign_flag"] = "N";
    o["confirm_flag"] = "N";
    o["tickets"] = ojson::array({ticket});
    o["reserve_flag_query"] = "p";
    o["if_show_resigning_info"] = "N";
    o["recordCount"] = "1";
    o["isNeedSendMailAndMsg"] = "N";
    o["array_passser_name_page"] = ojson::array({order.passenger.name});
    o["from_station_name_page"] = ojson::array({fromName});
    o["to_station_name_page"] = ojson::array({toName});
    o["start_train_date_page"] = dateTime;
    o["start_time_page"] = train.depart;
    o["arrive_time_page"] = train.arrive;
    o["train_code_page"] = train.code;
    o["ticket_total_price_page"] = price;
    o["come_go_traveller_order_page"] = "N";
    o["canOffLinePay"] = "N";
    o["if_deliver"] = "N";
    o["insure_query_no"] = "";
    return o;
}

// --- login ------------------------------------------------------------------------------

SiteAnswer SiteState::LoginInit(const SiteRequest& r) {
    SiteAnswer answer = Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                             "<title>登录 | 客运服务 | 铁路客户服务中心</title></head>\n"
                             "<body><div id=\"login\">登录</div></body></html>\n");
    if (!FindSession(r))
        NewSession(answer);
    return answer;
}

SiteAnswer SiteState::CheckRandCode(const SiteRequest& r) {
    Session* session = FindSession(r);
    bool right = false;
    if (session && session->captcha) {
        std::set<int> tiles;
        right = !m_scenario.captchaCheck || (TilesOf(FormValue(r.body, "randCode"), tiles) &&
                                             tiles == session->captcha->answer);
        if (!right)
            session->captcha.reset(); // one try per picture
    } else if (session && !m_scenario.captchaCheck) {
        right = true;
    }
    if (session)
        session->captchaPassed = right;
    return Json(Envelope(true, ojson{{"result", "1"}, {"msg", right ? "TRUE" : "FALSE"}}));
}

SiteAnswer SiteState::LoginSuggest(const SiteRequest& r) {
    Session* session = FindSession(r);
    if (!session || !session->captchaPassed)
        return Json(Refusal("验证码不正确！"));
    session->captchaPassed = false;
    session->captcha.reset();
    const Account* account = FindAccount(FormValue(r.body, "loginUserDTO.user_name"));
    if (!account)
        return LoginRefusal("登录名不存在。");
    if (account->password != FormValue(r.body, "userDTO.password"))
        return LoginRefusal("密码输入错误。如果输错次数超过4次，用户将被锁定。");
    session->account = account->user;
    session->uamtk = RandomHex(40);
    session->tk.clear();
    SiteAnswer answer = Json(Envelope(true, ojson{{"loginCheck", "Y"}}));
    answer.setCookies.push_back("uamtk=" + session->uamtk);
    return answer;
}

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

// --- passengers -------------------------------------------------------------------------

SiteAnswer SiteState::InitDc(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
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
    if (state.context) {
        const TrainSpec& train = m_scenario.trains[state.context->train];
        values.trainDateMs = std::to_string(LocalMidnightMs(state.context->date).value_or(0));
        // the site writes this one as yyyyMMdd
        values.trainDateDigits = state.context->date.substr(0, 4) +
                                 state.context->date.substr(5, 2) +
                                 state.context->date.substr(8, 2);
        values.trainCode = train.code;
        values.trainNo = train.trainNo;
        values.fromCode = train.from;
        values.toCode = train.to;
        values.fromName = StationName(m_scenario, train.from);
        values.toName = StationName(m_scenario, train.to);
        values.depart = train.depart;
        values.arrive = train.arrive;
        values.duration = train.duration;
        values.location = train.location;
        values.purpose = state.context->purpose == "0X00" ? "0X00" : "00";
    }
    return Html(InitDcPage(values, state.context.has_value()));
}

SiteAnswer SiteState::PassengerDTOs(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    if (!Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN")))
        return Json(Refusal(kBusy));
    const Account* account = FindAccount(session->account);
    ojson list = ojson::array();
    int index = 0;
    const std::size_t total = account ? account->passengers.size() : 0;
    if (account)
        for (const auto& p : account->passengers) {
            ojson j;
            j["code"] = std::to_string(index + 1);
            j["passenger_name"] = p.name;
            j["sex_code"] = p.sexCode;
            j["sex_name"] = p.sexName;
            j["born_date"] = p.bornDate;
            j["country_code"] = "CN";
            j["passenger_id_type_code"] = p.idTypeCode;
            j["passenger_id_type_name"] = p.idTypeName;
            j["passenger_id_no"] = p.idNo;
            j["passenger_type"] = p.type;
            j["passenger_flag"] = "0";
            j["passenger_type_name"] = p.typeName;
            j["mobile_no"] = p.mobile;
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
            list.push_back(j);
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

// --- remaining tickets ------------------------------------------------------------------

SiteAnswer SiteState::LeftTicketInit(const SiteRequest&) {
    return Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                "<title>车票查询 | 客运服务 | 铁路客户服务中心</title>\n"
                "<script>\n var CLeftTicketUrl = 'leftTicket/query';\n</script></head>\n"
                "<body><div id=\"t-list\"></div></body></html>\n");
}

SiteAnswer SiteState::LeftTicketQuery(const SiteRequest& r) {
    const std::string date = FormValue(r.query, "leftTicketDTO.train_date");
    const std::string from = FormValue(r.query, "leftTicketDTO.from_station");
    const std::string to = FormValue(r.query, "leftTicketDTO.to_station");
    const std::string purpose = FormValue(r.query, "purpose_codes");
    if (!LocalMidnightMs(date) || from.empty() || to.empty() ||
        (purpose != "ADULT" && purpose != "0X00")) {
        ojson j;
        j["validateMessagesShowId"] = "_validatorMessage";
        j["status"] = true;
        j["httpstatus"] = 200;
        j["messages"] = ojson::array({"非法请求"});
        j["validateMessages"] = ojson::object();
        return Json(Dump(j));
    }
    if (std::string refusal = PresaleRefusal(date, purpose == "0X00"); !refusal.empty())
        return Json(Refusal(refusal));

    const bool beforeOpen = BeforeSaleOpens(date);
    ojson result = ojson::array();
    for (std::size_t i = 0; i < m_scenario.trains.size(); ++i) {
        const TrainSpec& train = m_scenario.trains[i];
        if (train.from != from || train.to != to || !RunsOn(train, date))
            continue;
        TrainDay& day = Day(i, date);
        ApplyReleases(i, date, day);
        std::vector<std::string> f(38);
        const bool buyable = train.canBuy && !beforeOpen;
        f[0] = buyable ? day.secretStr : "";
        f[1] = beforeOpen ? m_scenario.saleOpenTime + "起售" : "预订";
        f[2] = train.trainNo;
        f[3] = train.code;
        f[4] = train.start;
        f[5] = train.end;
        f[6] = train.from;
        f[7] = train.to;
        f[8] = train.depart;
        f[9] = train.arrive;
        f[10] = train.duration;
        f[11] = beforeOpen ? "IS_TIME_NOT_BUY" : (train.canBuy ? "Y" : "N");
        f[12] = day.leftTicket;
        f[13] = Compact(date);
        f[14] = "3";
        f[15] = train.location;
        f[16] = "01";
        f[17] = "02";
        f[18] = "1";
        f[19] = "0";
        std::string seatTypes, ypEx;
        for (const auto& [field, seat] : day.seats) {
            f[static_cast<std::size_t>(field)] =
                beforeOpen && seat.kind == SeatValue::Count ? "*" : SeatDisplay(seat);
            const SeatClass* seatClass = SeatClassByField(field);
            if (seat.kind == SeatValue::Count && seatClass && std::string(seatClass->code) != "W" &&
                std::string(seatClass->code) != "QT") {
                seatTypes += seatClass->code;
                ypEx += std::string(seatClass->code) + "0";
            }
        }
        f[34] = ypEx;
        f[35] = seatTypes;
        f[36] = "0";
        f[37] = "0";
        std::string entry;
        for (std::size_t k = 0; k < f.size(); ++k) {
            if (k)
                entry += '|';
            entry += f[k];
        }
        result.push_back(entry);
        ++day.queries;
    }
    ojson map = ojson::object();
    map[from] = StationName(m_scenario, from);
    map[to] = StationName(m_scenario, to);
    ojson j;
    j["data"] = ojson{{"flag", "1"}, {"map", map}, {"result", result}};
    j["httpstatus"] = 200;
    j["messages"] = "";
    j["status"] = true;
    return Json(Dump(j));
}

// --- order pipeline ---------------------------------------------------------------------

SiteAnswer SiteState::CheckUser(const SiteRequest& r) {
    return Json(Envelope(true, ojson{{"flag", LoggedIn(r) != nullptr}}));
}

SiteAnswer SiteState::SubmitOrderRequest(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    auto secret = m_secrets.find(FormValue(r.body, "secretStr"));
    if (secret == m_secrets.end())
        return Json(Refusal(kExpiredTicket));
    const auto [train, date] = secret->second;
    const std::string purpose = FormValue(r.body, "purpose_codes");
    if (FormValue(r.body, "train_date") != date || FormValue(r.body, "tour_flag") != "dc" ||
        (purpose != "ADULT" && purpose != "0X00"))
        return Json(Refusal(kExpiredTicket));
    if (!m_scenario.trains[train].canBuy)
        return Json(Refusal("该车次暂不办理业务"));
    if (BeforeSaleOpens(date))
        return Json(Refusal("该车次未到起售时间"));
    if (std::string refusal = PresaleRefusal(date, purpose == "0X00"); !refusal.empty())
        return Json(Refusal(refusal));
    if (m_scenario.oneUnfinishedOrder)
        for (const auto& order : m_orders)
            if (order.account == session->account &&
                (order.status == OrderStatus::Queued || order.status == OrderStatus::Unpaid))
                return Json(Refusal("您还有未处理的订单，请您到[未完成订单]进行处理!"));
    const TrainSpec& spec = m_scenario.trains[train];
    session->pending = OrderContext{train, date, spec.from, spec.to, purpose};
    return Json(Envelope(true, "N"));
}

SiteAnswer SiteState::CheckOrderInfo(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    if (!token || token->confirmed)
        return OrderRefusal("页面已过期，请重新提交订单！");
    if (!token->context)
        return OrderRefusal("请重新查询车次后再提交订单！");
    const std::string ticketStr = FormValue(r.body, "passengerTicketStr");
    const std::string oldStr = FormValue(r.body, "oldPassengerStr");
    auto t = Split(ticketStr, ',');
    auto o = Split(oldStr, ',');
    if (t.size() != 8 || o.size() != 4 || o[3].empty() || o[3].back() != '_')
        return OrderRefusal("乘客信息有误，请重新输入！");
    TrainDay& day = Day(token->context->train, token->context->date);
    const SeatClass* seatClass = SeatClassByKey(t[0]);
    if (!seatClass || std::string(seatClass->code) != t[0] || !day.seats.count(seatClass->field) ||
        day.seats[seatClass->field].kind != SeatValue::Count)
        return OrderRefusal("该车次没有所选席别！");
    if (t[2] != "1" && t[2] != "2" && t[2] != "3" && t[2] != "4")
        return OrderRefusal("票种有误！");
    const Account* account = FindAccount(session->account);
    const Passenger* passenger = nullptr;
    if (account)
        for (const auto& p : account->passengers)
            if (p.name == t[3] && p.idTypeCode == t[4] && p.idNo == t[5])
                passenger = &p;
    if (!passenger || o[0] != passenger->name || o[1] != passenger->idTypeCode ||
        o[2] != passenger->idNo || o[3] != passenger->type + "_")
        return OrderRefusal("乘车人" + t[3] + "不在您的常用联系人中！");
    if (t[2] == "3" && passenger->type != "3")
        return OrderRefusal("学生票的乘车人必须为学生！");
    if (t[2] == "3" && token->context->purpose != "0X00")
        return OrderRefusal("购买学生票请按学生票查询！");
    token->passengerTicketStr = ticketStr;
    token->oldPassengerStr = oldStr;
    token->checked = true;
    ojson data;
    data["ifShowPassCode"] = "N";
    data["canChooseBeds"] = "N";
    data["canChooseSeats"] = "N";
    data["choose_Seats"] = "MOP9";
    data["isCanChooseMid"] = "N";
    data["ifShowPassCodeTime"] = "1";
    data["submitStatus"] = true;
    data["smokeStr"] = "";
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::GetQueueCount(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    if (!token || !token->checked || token->confirmed || !token->context)
        return Json(Refusal(kBusy));
    const TrainSpec& train = m_scenario.trains[token->context->train];
    const SeatClass* seatClass = SeatClassByKey(FormValue(r.body, "seatType"));
    if (FormValue(r.body, "stationTrainCode") != train.code ||
        FormValue(r.body, "train_no") != train.trainNo || !seatClass ||
        !FormValue(r.body, "train_date").starts_with(QueueDatePrefix(token->context->date)))
        return Json(Refusal("非法请求"));
    TrainDay& day = Day(token->context->train, token->context->date);
    ApplyReleases(token->context->train, token->context->date, day);
    const SeatValue seat = day.seats.count(seatClass->field) ? day.seats[seatClass->field]
                                                             : SeatValue{SeatValue::Absent, 0};
    const int left = seat.kind == SeatValue::Count ? seat.count : 0;
    std::string ticket = std::to_string(left);
    const std::string code = seatClass->code;
    if (code == "O" || code == "1") { // these classes also sell standing tickets
        auto standing = day.seats.find(26);
        ticket += "," + std::to_string(standing != day.seats.end() &&
                                               standing->second.kind == SeatValue::Count
                                           ? standing->second.count
                                           : 0);
    }
    ojson data;
    data["count"] = std::to_string(train.queueCount);
    data["ticket"] = ticket;
    data["op_2"] = train.queueCount > left ? "true" : "false";
    data["countT"] = "0";
    data["op_1"] = train.queueCount > 0 ? "true" : "false";
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::ConfirmSingleForQueue(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    if (!token || !token->context)
        return OrderRefusal("页面已过期，请重新提交订单！");
    if (token->confirmed)
        return OrderRefusal("请不要重复提交订单！");
    if (!token->checked || FormValue(r.body, "passengerTicketStr") != token->passengerTicketStr ||
        FormValue(r.body, "oldPassengerStr") != token->oldPassengerStr)
        return OrderRefusal("乘客信息有误，请重新提交订单！");
    if (FormValue(r.body, "key_check_isChange") != token->keyCheck ||
        FormValue(r.body, "leftTicketStr") != token->leftTicketStr)
        return OrderRefusal(kExpiredTicket);
    if (m_scenario.oneUnfinishedOrder)
        for (const auto& order : m_orders)
            if (order.account == session->account &&
                (order.status == OrderStatus::Queued || order.status == OrderStatus::Unpaid))
                return OrderRefusal("您还有未处理的订单，请您到[未完成订单]进行处理!");
    auto t = Split(token->passengerTicketStr, ',');
    const SeatClass* seatClass = SeatClassByKey(t[0]);
    const OrderContext context = *token->context;
    TrainDay& day = Day(context.train, context.date);
    ApplyReleases(context.train, context.date, day);
    SeatValue& seat = day.seats[seatClass->field];
    if (seat.kind != SeatValue::Count || seat.count <= 0)
        return OrderRefusal("余票不足！");
    --seat.count;

    const Account* account = FindAccount(session->account);
    Order order;
    order.sequenceNo = "E" + std::to_string(700000000 + ++m_orderSerial * 7919 % 100000000);
    order.account = session->account;
    order.date = context.date;
    order.train = context.train;
    order.seatCode = seatClass->code;
    order.seatField = seatClass->field;
    order.ticketType = t[2];
    if (account)
        for (const auto& p : account->passengers)
            if (p.name == t[3] && p.idNo == t[5])
                order.passenger = p;
    const int serial = m_orderSerial;
    char coach[8];
    std::snprintf(coach, sizeof coach, "%02d", serial % 16 + 1);
    order.coach = coach;
    static const char* const kLetters[] = {"A", "B", "C", "D", "F"};
    char seatName[32];
    if (order.seatCode == "W")
        std::snprintf(seatName, sizeof seatName, "无座");
    else if (IsSleeper(order.seatCode))
        std::snprintf(seatName, sizeof seatName, "%03d号下铺", serial % 60 + 1);
    else
        std::snprintf(seatName, sizeof seatName, "%02d%s号", serial % 17 + 1, kLetters[serial % 5]);
    order.seatName = seatName;
    order.orderMs = NowMs();
    order.loseMs = order.orderMs + static_cast<std::int64_t>(m_scenario.payMinutes) * 60000;
    m_orders.push_back(order);
    token->confirmed = true;
    token->orderSeq = order.sequenceNo;
    return Json(Envelope(true, ojson{{"submitStatus", true}}));
}

SiteAnswer SiteState::QueryOrderWaitTime(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.query, "REPEAT_SUBMIT_TOKEN"));
    if (!token || !token->confirmed)
        return Json(Refusal(kBusy));
    auto order = std::find_if(m_orders.begin(), m_orders.end(),
                              [&](const Order& o) { return o.sequenceNo == token->orderSeq; });
    if (order == m_orders.end())
        return Json(Refusal(kBusy));
    ++order->polls;
    if (order->status == OrderStatus::Queued && order->polls >= m_scenario.queuePolls)
        order->status = OrderStatus::Unpaid;
    const bool ready = Ready(*order);
    ojson data;
    data["queryOrderWaitTimeStatus"] = true;
    data["count"] = 0;
    data["waitTime"] = ready ? -1 : 4;
    data["requestId"] = 6356713219127279176LL;
    data["waitCount"] = ready ? 0 : 1;
    data["tourFlag"] = "dc";
    data["orderId"] = ready ? ojson(order->sequenceNo) : ojson(nullptr);
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::ResultOrderForDcQueue(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    const std::string seq = FormValue(r.body, "orderSequence_no");
    if (!token || !token->confirmed || seq.empty() || seq != token->orderSeq)
        return Json(Refusal("订单号不存在"));
    auto order = std::find_if(m_orders.begin(), m_orders.end(),
                              [&](const Order& o) { return o.sequenceNo == seq; });
    if (order == m_orders.end() || !Ready(*order))
        return Json(Refusal("订单尚在排队中"));
    return Json(Envelope(true, ojson{{"submitStatus", true}}));
}

// --- orders of the account --------------------------------------------------------------

SiteAnswer SiteState::QueryMyOrderNoComplete(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    ojson list = ojson::array();
    const Order* queued = nullptr;
    for (const auto& order : m_orders) {
        if (order.account != session->account)
            continue;
        if (order.status == OrderStatus::Unpaid)
            list.push_back(OrderJson(order));
        else if (order.status == OrderStatus::Queued && !queued)
            queued = &order;
    }
    if (!list.empty())
        return Json(Envelope(true, ojson{{"orderDBList", list}, {"to_page", "db"}}));
    if (!queued)
        return Json(EmptyEnvelope());
    const TrainSpec& train = m_scenario.trains[queued->train];
    const SeatClass* seatClass = SeatClassByField(queued->seatField);
    ojson cache;
    cache["requestId"] = 6373031354221563000LL;
    cache["number"] = 0;
    cache["tourFlag"] = "dc";
    cache["requestTime"] = LocalDateTime(queued->orderMs);
    cache["trainDate"] = queued->date + " 00:00:00";
    cache["startTime"] = "1970-01-01 " + train.depart + ":00";
    cache["stationTrainCode"] = train.code;
    cache["fromStationCode"] = train.from;
    cache["fromStationName"] = StationName(m_scenario, train.from);
    cache["toStationCode"] = train.to;
    cache["toStationName"] = StationName(m_scenario, train.to);
    cache["status"] = 1;
    cache["tickets"] = ojson::array({ojson{{"seatTypeName", seatClass ? seatClass->name : ""},
                                           {"seatTypeCode", queued->seatCode},
                                           {"ticketTypeName", TicketTypeName(queued->ticketType)},
                                           {"passengerName", queued->passenger.name},
                                           {"passengerIdTypeName", queued->passenger.idTypeName}}});
    cache["waitTime"] = 4;
    cache["waitCount"] = 1;
    cache["ticketCount"] = 1;
    cache["startTimeString"] = queued->date + " " + train.depart;
    return Json(Envelope(true, ojson{{"orderCacheDTO", cache}, {"to_page", "cache"}}));
}

SiteAnswer SiteState::CancelNoCompleteMyOrder(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    const std::string seq = FormValue(r.body, "sequence_no");
    if (FormValue(r.body, "cancel_flag") != "cancel_order")
        return Json(Refusal("非法请求"));
    for (auto& order : m_orders)
        if (order.sequenceNo == seq && order.account == session->account &&
            (order.status == OrderStatus::Unpaid || order.status == OrderStatus::Queued)) {
            order.status = OrderStatus::Cancelled;
            GiveBack(order);
            return Json(Envelope(true, ojson::object()));
        }
    return Json(Refusal("没有找到可以取消的订单"));
}

SiteAnswer SiteState::QueryMyOrder(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    const std::string start = FormValue(r.body, "queryStartDate");
    const std::string end = FormValue(r.body, "queryEndDate");
    const bool byTrainDate = FormValue(r.body, "queryType") == "2";
    int pageIndex = 0, pageSize = 8;
    try {
        pageIndex = std::max(0, std::stoi(FormValue(r.body, "pageIndex")));
        pageSize = std::clamp(std::stoi(FormValue(r.body, "pageSize")), 1, 100);
    } catch (...) {
    }
    if (!LocalMidnightMs(start) || !LocalMidnightMs(end))
        return Json(Refusal("查询日期有误"));
    std::vector<const Order*> found;
    for (const auto& order : m_orders) {
        if (order.account != session->account || order.status == OrderStatus::Queued ||
            order.status == OrderStatus::Unpaid)
            continue;
        const std::string day = byTrainDate ? order.date : LocalDate(order.orderMs);
        if (day >= start && day <= end)
            found.push_back(&order);
    }
    ojson list = ojson::array();
    for (std::size_t i = static_cast<std::size_t>(pageIndex * pageSize);
         i < found.size() && list.size() < static_cast<std::size_t>(pageSize); ++i)
        list.push_back(OrderJson(*found[i]));
    return Json(Envelope(true, ojson{{"OrderDTODataList", list},
                                     {"order_total_number", std::to_string(found.size())}}));
}

// --- SMS gateway ------------------------------------------------------------------------

SiteAnswer SiteState::Sms(const SiteRequest& r) {
    SiteAnswer answer;
    answer.contentType = "text/plain;charset=UTF-8";
    const std::string user = FormValue(r.query, "u");
    const std::string digest = FormValue(r.query, "p");
    const std::string mobile = FormValue(r.query, "m");
    const std::string content = FormValue(r.query, "c");
    std::string code = "0";
    if (m_scenario.smsAccount.empty() || user != m_scenario.smsAccount)
        code = "40";
    else if (digest != Md5Hex(m_scenario.smsPassword))
        code = "30";
    else if (mobile.empty() || !std::all_of(mobile.begin(), mobile.end(),
                                            [](char c) { return c >= '0' && c <= '9'; }))
        code = "51";
    else if (content.empty())
        code = "50";
    answer.body = code;
    if (code == "0") {
        m_smsInbox.push_back(
            json{{"account", user}, {"mobile", mobile}, {"content", content}, {"timeMs", NowMs()}});
        if (m_smsPrinter)
            m_smsPrinter("SMS to " + mobile + ": " + content);
    }
    return answer;
}

// --- control side -----------------------------------------------------------------------

json SiteState::ScenarioJson() const {
    std::lock_guard lock(m_mutex);
    return m_scenario.source;
}

json SiteState::Release(const json& what) {
    std::lock_guard lock(m_mutex);
    const std::string code = what.value("train", std::string{});
    auto train = std::find_if(m_scenario.trains.begin(), m_scenario.trains.end(),
                              [&](const TrainSpec& t) { return t.code == code; });
    if (train == m_scenario.trains.end())
        throw std::runtime_error("no train " + code);
    const std::size_t index = static_cast<std::size_t>(train - m_scenario.trains.begin());
    const bool set = what.value("mode", std::string("add")) == "set";
    std::map<int, SeatValue> changes;
    const json seats = what.value("seats", json::object());
    for (const auto& [key, value] : seats.items()) {
        const SeatClass* seatClass = SeatClassByKey(key);
        if (!seatClass)
            throw std::runtime_error("unknown seat class: " + key);
        changes[seatClass->field] =
            set ? SeatValueFromJson(value) : SeatValue{SeatValue::Count, value.get<int>()};
    }
    auto apply = [&](std::map<int, SeatValue>& seats) {
        for (const auto& [field, change] : changes) {
            SeatValue& seat = seats[field];
            if (set || seat.kind != SeatValue::Count) {
                seat = set ? change : SeatValue{SeatValue::Count, std::max(0, change.count)};
            } else {
                seat.count = std::max(0, seat.count + change.count);
            }
        }
    };
    json dates = json::array();
    if (what.contains("date")) {
        const std::string date = ResolveDate(what["date"].get<std::string>());
        if (date.empty())
            throw std::runtime_error("unreadable date");
        apply(Day(index, date).seats);
        dates.push_back(date);
    } else {
        apply(train->seats); // days not asked for yet start from here
        for (auto& [key, day] : m_days)
            if (key.first == index) {
                apply(day.seats);
                dates.push_back(key.second);
            }
    }
    return json{{"ok", true}, {"train", code}, {"dates", dates}};
}

json SiteState::Seats(const std::string& code, const std::string& dateText) {
    std::lock_guard lock(m_mutex);
    Settle();
    const std::string date = ResolveDate(dateText);
    for (std::size_t i = 0; i < m_scenario.trains.size(); ++i) {
        if (m_scenario.trains[i].code != code || date.empty())
            continue;
        TrainDay& day = Day(i, date);
        ApplyReleases(i, date, day);
        json seats = json::object();
        json display = json::object();
        for (const auto& [field, seat] : day.seats) {
            const SeatClass* seatClass = SeatClassByField(field);
            if (!seatClass)
                continue;
            seats[seatClass->code] =
                seat.kind == SeatValue::Count ? json(seat.count) : json(SeatDisplay(seat));
            display[seatClass->code] = SeatDisplay(seat);
        }
        return json{{"train", code},
                    {"date", date},
                    {"seats", seats},
                    {"display", display},
                    {"queries", day.queries}};
    }
    return json{{"error", "no such train or date"}};
}

int SiteState::ExpireSessions(const std::string& account) {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (account.empty() || it->second.account == account) {
            it = m_sessions.erase(it);
            ++count;
        } else {
            ++it;
        }
    }
    return count;
}

json SiteState::CaptchaAnswer(const std::string& sessionId) const {
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(sessionId.empty() ? m_lastCaptchaSession : sessionId);
    if (it == m_sessions.end() || !it->second.captcha)
        return json{{"error", "no captcha shown"}};
    const Captcha& captcha = *it->second.captcha;
    std::string randCode;
    json tiles = json::array();
    for (int tile : captcha.answer) {
        if (!randCode.empty())
            randCode += ',';
        randCode += TileCoordinates(tile);
        tiles.push_back(tile);
    }
    return json{{"session", it->first},
                {"prompt", captcha.prompt},
                {"words", captcha.words},
                {"tiles", tiles},
                {"randCode", randCode}};
}

json SiteState::Orders() {
    std::lock_guard lock(m_mutex);
    Settle();
    static const char* const kNames[] = {"queued", "unpaid", "paid", "cancelled", "expired"};
    json list = json::array();
    for (const auto& order : m_orders) {
        const TrainSpec& train = m_scenario.trains[order.train];
        list.push_back(json{{"sequence_no", order.sequenceNo},
                            {"account", order.account},
                            {"train", train.code},
                            {"date", order.date},
                            {"passenger", order.passenger.name},
                            {"seat", order.seatCode},
                            {"ticketType", order.ticketType},
                            {"status", kNames[static_cast<int>(order.status)]},
                            {"polls", order.polls},
                            {"order_date", LocalDateTime(order.orderMs)},
                            {"lose_time", LocalDateTime(order.loseMs)}});
    }
    return list;
}

bool SiteState::PayOrder(const std::string& sequenceNo) {
    std::lock_guard lock(m_mutex);
    Settle();
    for (auto& order : m_orders)
        if (order.sequenceNo == sequenceNo &&
            (order.status == OrderStatus::Unpaid || order.status == OrderStatus::Queued)) {
            order.status = OrderStatus::Paid;
            return true;
        }
    return false;
}

json SiteState::SmsInbox(bool clear) {
    std::lock_guard lock(m_mutex);
    json inbox = m_smsInbox;
    if (clear)
        m_smsInbox = json::array();
    return inbox;
}

void SiteState::SetSmsPrinter(std::function<void(const std::string&)> printer) {
    std::lock_guard lock(m_mutex);
    m_smsPrinter = std::move(printer);
}

} // namespace ta::sim
