// The simulated site's control side: loading a scenario and what the /sim/ calls read and change.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

// --- scenario loading -------------------------------------------------------------------

void SiteState::Load(Scenario scenario) {
    WaitlistSetup waitlist = ReadWaitlistSetup(scenario.source); // throws before anything changes
    std::lock_guard lock(m_mutex);
    m_waitlist = WaitlistBook();
    m_waitlist.setup = std::move(waitlist);
    m_scenario = std::move(scenario);
    PlaceOpenings(SiteNowMs());
    m_salt = RandomHex(16);
    m_sessions.clear();
    m_secrets.clear();
    m_days.clear();
    m_orders.clear();
    m_lastCaptchaSession.clear();
    m_passport.Clear();
    // finished orders of the scenario, for the history query
    for (const auto& h : m_scenario.history)
        AddHistory(h);
}

void SiteState::PlaceOpenings(std::int64_t siteNow) {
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
}

// A finished order of the scenario goes to the first account with that passenger.
void SiteState::AddHistory(const HistoryOrder& h) {
    auto train = std::find_if(m_scenario.trains.begin(), m_scenario.trains.end(),
                              [&](const TrainSpec& t) { return t.code == h.train; });
    if (train == m_scenario.trains.end())
        return;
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
        order.tickets.push_back(Ticket{*p, h.ticketType, "05",
                                       IsSleeper(order.seatCode) ? "012号下铺" : "12A号", "008B"});
        order.orderMs = ChinaMidnightMs(h.orderDate).value_or(NowMs()) + 10 * 3600 * 1000;
        order.loseMs = order.orderMs + static_cast<std::int64_t>(m_scenario.payMinutes) * 60000;
        order.status = h.status == "cancelled" ? OrderStatus::Cancelled : OrderStatus::Paid;
        m_orders.push_back(order);
        return;
    }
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
    // When the seats changed, on the clock of the request log: a reaction is timed from here.
    return json{{"ok", true}, {"train", code}, {"dates", dates}, {"atMs", NowMs()}};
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
        m_passport.Forget(account);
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

// --- control side -----------------------------------------------------------------------

json SiteState::Qr(const std::string& action, const json& body) {
    std::lock_guard lock(m_mutex);
    const std::string uuid = body.value("uuid", m_passport.NewestQr());
    Passport::QrCode* found = m_passport.FindQr(uuid);
    if (!found)
        throw std::runtime_error(uuid.empty() ? "no QR code was shown" : "no QR code " + uuid);
    Passport::QrCode& code = *found;
    if (code.state != 2 && code.state != 3 &&
        NowMs() - code.createdMs >= std::int64_t{m_scenario.qrSeconds} * 1000)
        code.state = 3;
    if (action == "scan") {
        const std::string user = body.value("account", std::string("demo"));
        if (!FindAccount(user))
            throw std::runtime_error("no account " + user);
        if (code.state != 0)
            throw std::runtime_error("the code is not waiting for a scan");
        code.account = user;
        code.state = 1;
    } else if (action == "confirm") {
        if (code.state != 1)
            throw std::runtime_error("the code was not scanned");
        code.state = 2;
    } else if (action == "expire") {
        code.state = 3;
    } else if (action == "error") {
        code.fault = true;
    }
    return json{{"uuid", code.uuid}, {"state", code.state}, {"account", code.account}};
}

json SiteState::TodaySwitches(const json& body) {
    std::lock_guard lock(m_mutex);
    if (body.contains("today"))
        m_scenario.today = body.at("today").get<bool>();
    if (body.contains("slidePasscode"))
        m_scenario.slidePasscode = body.at("slidePasscode").get<bool>();
    if (body.contains("refuseClient")) {
        const std::string mode = body.at("refuseClient").get<std::string>();
        if (mode != "" && mode != "initDc" && mode != "confirm")
            throw std::runtime_error("refuseClient is \"initDc\", \"confirm\" or \"\"");
        m_scenario.refuseClient = mode;
    }
    if (body.contains("queryUrl")) {
        const std::string path = body.at("queryUrl").get<std::string>();
        if (!IsTodayQueryUrl(path))
            throw std::runtime_error("queryUrl is leftTicket/query followed by a letter");
        m_scenario.queryUrl = path;
    } else if (body.value("rotate", false)) {
        static const std::string kNames = "GUEXZAO";
        const std::size_t at = kNames.find(m_scenario.queryUrl.back());
        m_scenario.queryUrl.back() = kNames[at == std::string::npos ? 0 : (at + 1) % kNames.size()];
    }
    return json{{"today", m_scenario.today},
                {"slidePasscode", m_scenario.slidePasscode},
                {"refuseClient", m_scenario.refuseClient},
                {"queryUrl", m_scenario.queryUrl}};
}

} // namespace ta::sim
