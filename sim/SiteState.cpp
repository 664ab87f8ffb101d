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

void SiteState::Load(Scenario scenario) {
    WaitlistSetup waitlist = ReadWaitlistSetup(scenario.source); // throws before anything changes
    std::lock_guard lock(m_mutex);
    m_waitlist = WaitlistBook();
    m_waitlist.setup = std::move(waitlist);
    m_scenario = std::move(scenario);
    const std::int64_t siteNow = SiteNowMs();
    for (auto& train : m_scenario.trains) {
        if (train.opensAfterMs >= 0) {
            // On a whole second of the site's clock, so that the opening text names it exactly.
            train.opensAtMs = (siteNow + train.opensAfterMs + 999) / 1000 * 1000;
        } else if (!train.opens.empty()) {
            std::string day = train.opens.size() > 10 ? train.opens.substr(0, 10) : "";
            if (day.empty()) {
                const std::tm tm = ChinaTm(siteNow);
                char buf[48];
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                              tm.tm_mday);
                day = buf;
            }
            const std::string clock =
                train.opens.size() > 10 ? train.opens.substr(11) : train.opens;
            train.opensAtMs = ChinaMidnightMs(day).value_or(0) +
                              static_cast<std::int64_t>(ParseClock(clock).value_or(0)) * 1000;
        }
    }
    m_salt = RandomHex(16);
    m_sessions.clear();
    m_secrets.clear();
    m_days.clear();
    m_orders.clear();
    m_lastCaptchaSession.clear();
    m_qrCodes.clear();
    m_lastQr.clear();
    m_uamtks.clear();
    m_appTickets.clear();
    m_smsCodes.clear();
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
            order.tickets.push_back(Ticket{
                *p, h.ticketType, "05", IsSleeper(order.seatCode) ? "012号下铺" : "12A号", "008B"});
            order.orderMs = ChinaMidnightMs(h.orderDate).value_or(NowMs()) + 10 * 3600 * 1000;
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
    if (m_scenario.sessionIdleMs > 0 && now - it->second.lastUseMs > m_scenario.sessionIdleMs)
        m_sessions.erase(it);
    else
        it->second.lastUseMs = now;
}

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
    session.lastUseMs = NowMs();
    // Today's site keeps its session for /otn; the passport has cookies of its own.
    answer.setCookies.push_back("JSESSIONID=" + id + (m_scenario.today ? "; Path=/otn" : ""));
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

bool SiteState::BeforeSaleOpens(const std::string& date, std::int64_t siteMs) const {
    if (m_scenario.saleOpenTime.empty())
        return false;
    if (date != AddDays(LocalDate(siteMs), m_scenario.presaleDays))
        return false;
    const std::tm tm = ChinaTm(siteMs);
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec <
           ParseClock(m_scenario.saleOpenTime).value_or(0);
}

std::int64_t SiteState::PendingOpening(const TrainSpec& train, const std::string& date,
                                       std::int64_t siteMs) const {
    const std::int64_t now = siteMs;
    if (train.opensAtMs >= 0 && now < train.opensAtMs &&
        (train.opensDate.empty() || train.opensDate == date))
        return train.opensAtMs;
    if (BeforeSaleOpens(date, now)) {
        const std::tm tm = ChinaTm(now);
        const std::int64_t midnight =
            now - ((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000LL +
                   (now % 1000 + 1000) % 1000);
        return midnight + ParseClock(m_scenario.saleOpenTime).value_or(0) * 1000LL;
    }
    return -1;
}

std::string SiteState::OpeningText(std::int64_t openingMs) const {
    const std::tm at = ChinaTm(openingMs);
    const std::tm today = ChinaTm(SiteNowMs());
    std::string text;
    if (at.tm_year != today.tm_year || at.tm_yday != today.tm_yday)
        text = std::to_string(at.tm_mon + 1) + "月" + std::to_string(at.tm_mday) + "日<br/>";
    text += std::to_string(at.tm_hour) + "点";
    if (at.tm_min != 0 || at.tm_sec != 0)
        text += (at.tm_min < 10 ? "0" : "") + std::to_string(at.tm_min) + "分";
    // The site opens on whole minutes; a practice opening on any second says which.
    if (at.tm_sec != 0)
        text += (at.tm_sec < 10 ? "0" : "") + std::to_string(at.tm_sec) + "秒";
    return text + "起售";
}

std::string SiteState::PresaleRefusal(const std::string& date, bool student) const {
    const std::string today = LocalDate(SiteNowMs());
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
    seat.count += static_cast<int>(order.tickets.size());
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
    ojson tickets = ojson::array();
    ojson names = ojson::array();
    for (const Ticket& t : order.tickets) {
        ojson passenger;
        passenger["passenger_name"] = t.passenger.name;
        passenger["passenger_id_type_code"] = t.passenger.idTypeCode;
        passenger["passenger_id_type_name"] = t.passenger.idTypeName;
        passenger["passenger_id_no"] = t.passenger.idNo;
        passenger["total_times"] = "98";
        ojson ticket;
        ticket["stationTrainDTO"] = station;
        ticket["passengerDTO"] = passenger;
        ticket["ticket_no"] = order.sequenceNo + "1" + t.coach + t.seatNo;
        ticket["sequence_no"] = order.sequenceNo;
        ticket["batch_no"] = "1";
        ticket["train_date"] = order.date + " 00:00:00";
        ticket["coach_no"] = t.coach;
        ticket["coach_name"] = t.coach;
        ticket["seat_no"] = t.seatNo;
        ticket["seat_name"] = t.seatName;
        ticket["seat_flag"] = "0";
        ticket["seat_type_code"] = order.seatCode;
        ticket["seat_type_name"] = seatClass ? seatClass->name : "";
        ticket["ticket_type_code"] = t.ticketType;
        ticket["ticket_type_name"] = TicketTypeName(t.ticketType);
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
        tickets.push_back(ticket);
        names.push_back(t.passenger.name);
    }
    const long count = static_cast<long>(order.tickets.size());

    ojson o;
    o["sequence_no"] = order.sequenceNo;
    o["order_date"] = reserve;
    o["ticket_totalnum"] = count;
    o["ticket_price_all"] = cents * count;
    o["cancel_flag"] = unpaid ? "Y" : "N";
    o["resign_flag"] = "4";
    o["return_flag"] = "N";
    o["print_eticket_flag"] = "N";
    o["pay_flag"] = unpaid ? "Y" : "N";
    o["pay_resign_flag"] = "N";
    o["confirm_flag"] = "N";
    o["tickets"] = tickets;
    o["reserve_flag_query"] = "p";
    o["if_show_resigning_info"] = "N";
    o["recordCount"] = std::to_string(count);
    o["isNeedSendMailAndMsg"] = "N";
    o["array_passser_name_page"] = names;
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

int SiteState::ExpireSessions(const std::string& account, bool passport) {
    std::lock_guard lock(m_mutex);
    int count = 0;
    if (passport)
        std::erase_if(m_uamtks, [&](const auto& entry) {
            return account.empty() || entry.second == account;
        });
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
        json passengers = json::array();
        json seatNames = json::array();
        for (const Ticket& t : order.tickets) {
            passengers.push_back(t.passenger.name);
            seatNames.push_back(t.seatName);
        }
        list.push_back(json{{"sequence_no", order.sequenceNo},
                            {"account", order.account},
                            {"train", train.code},
                            {"date", order.date},
                            {"passenger", order.tickets.front().passenger.name},
                            {"passengers", passengers},
                            {"seatNames", seatNames},
                            {"seat", order.seatCode},
                            {"ticketType", order.tickets.front().ticketType},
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
