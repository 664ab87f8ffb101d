#include "Scenario.h"

#include "SimUtil.h"

#include <cctype>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

// Pads the code to 8 characters and wraps it, so "G1" becomes "24000000G10C" and "K1511" becomes
// "24000K15110C", 12 characters each. A code longer than 8 characters is kept whole and makes a
// longer number.
std::string TrainNoFor(const std::string& code) {
    std::string padded = code.size() < 8 ? std::string(8 - code.size(), '0') + code : code;
    return "24" + padded + "0C";
}

// A telecode that the scenario does not list stands in for its own name, so a scenario may leave
// out stations.
std::string StationName(const Scenario& scenario, const std::string& telecode) {
    auto it = scenario.stations.find(telecode);
    return it == scenario.stations.end() ? telecode : it->second;
}

namespace {

// Reads a field leniently: a missing or null one gives the fallback, and a number or boolean gives
// its JSON text, so 3 and "3" read alike. An empty string that is present is returned as it is and
// does not trigger the fallback.
std::string Str(const json& object, const char* key, const std::string& fallback = {}) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

const SeatClass& KnownSeatClass(const std::string& key) {
    const SeatClass* seatClass = SeatClassByKey(key);
    if (!seatClass)
        throw std::runtime_error("unknown seat class: " + key);
    return *seatClass;
}

std::map<int, int> SeatDeltas(const json& seats) {
    std::map<int, int> out;
    for (const auto& [key, value] : seats.items()) {
        const SeatClass& seatClass = KnownSeatClass(key);
        out[seatClass.field] = value.get<int>();
    }
    return out;
}

std::string Duration(const std::string& depart, const std::string& arrive) {
    auto a = ParseClock(depart);
    auto b = ParseClock(arrive);
    if (!a || !b)
        return "00:00";
    // Adding a day before the modulo handles arrival after midnight: 19:36 to 07:28 is -728
    // minutes, plus 1440 gives 712, printed as "11:52". The result stays below 24 hours, so a
    // longer journey has to give its duration in the JSON.
    int minutes = ((*b - *a) / 60 + 24 * 60) % (24 * 60);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

// Requires just the name; other missing fields get defaults or stay empty. Readable names for the
// ID and passenger types are looked up from their codes, unless the JSON gives its own.
Passenger PassengerFromJson(const json& p) {
    static const std::map<std::string, std::string> kTypeNames = {
        {"1", "成人"}, {"2", "儿童"}, {"3", "学生"}, {"4", "残疾军人、伤残人民警察"}};
    static const std::map<std::string, std::string> kIdNames = {{"1", "中国居民身份证"},
                                                                {"C", "港澳居民来往内地通行证"},
                                                                {"G", "台湾居民来往大陆通行证"},
                                                                {"B", "护照"}};
    Passenger out;
    out.name = Str(p, "passenger_name");
    if (out.name.empty())
        throw std::runtime_error("passenger without passenger_name");
    out.sexCode = Str(p, "sex_code", "M");
    // The default name follows the code read just above, and a code other than "F" counts as male.
    out.sexName = Str(p, "sex_name", out.sexCode == "F" ? "女" : "男");
    out.bornDate = Str(p, "born_date", "1990-01-01 00:00:00");
    out.idTypeCode = Str(p, "passenger_id_type_code", "1");
    auto idName = kIdNames.find(out.idTypeCode);
    // A type code missing from the table is accepted and leaves the name empty, so new codes need
    // no change here unless their names matter.
    out.idTypeName =
        Str(p, "passenger_id_type_name", idName == kIdNames.end() ? "" : idName->second);
    out.idNo = Str(p, "passenger_id_no");
    out.type = Str(p, "passenger_type", "1");
    auto typeName = kTypeNames.find(out.type);
    out.typeName =
        Str(p, "passenger_type_name", typeName == kTypeNames.end() ? "" : typeName->second);
    out.mobile = Str(p, "mobile_no");
    out.phone = Str(p, "phone_no");
    out.email = Str(p, "email");
    return out;
}

std::map<int, SeatValue> SeatsFromJson(const json& seats) {
    std::map<int, SeatValue> out;
    for (const auto& [key, value] : seats.items()) {
        const SeatClass& seatClass = KnownSeatClass(key);
        out[seatClass.field] = SeatValueFromJson(value);
    }
    return out;
}

std::map<std::string, std::string> PricesFromJson(const json& prices) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : prices.items()) {
        const SeatClass& seatClass = KnownSeatClass(key);
        out[seatClass.code] = value.get<std::string>();
    }
    return out;
}

// A release of seats: after N queries, after a delay or at a clock time.
Release ReleaseFromJson(const json& item, const std::string& code) {
    Release release;
    release.afterQueries = item.value("afterQueries", -1);
    if (item.contains("afterMs"))
        release.atMs = NowMs() + item["afterMs"].get<std::int64_t>();
    if (item.contains("at")) {
        // "HH:MM[:SS]" today, or "yyyy-MM-dd HH:MM[:SS]"
        std::string at = item["at"].get<std::string>();
        std::string day = Today();
        std::string clock = at;
        if (at.size() > 10 && at[4] == '-') {
            day = at.substr(0, 10);
            clock = at.substr(11);
        }
        auto midnight = ChinaMidnightMs(day);
        auto seconds = ParseClock(clock);
        if (!midnight || !seconds)
            throw std::runtime_error("unreadable release time: " + at);
        release.atMs = *midnight + static_cast<std::int64_t>(*seconds) * 1000;
    }
    if (release.afterQueries < 0 && release.atMs < 0)
        throw std::runtime_error("release of " + code + " needs afterQueries, afterMs or at");
    release.date = item.contains("date") ? ResolveDate(Str(item, "date")) : "";
    release.seats = SeatDeltas(item.value("seats", json::object()));
    return release;
}

TrainSpec TrainFromJson(const json& t) {
    TrainSpec train;
    train.code = Str(t, "code");
    if (train.code.empty())
        throw std::runtime_error("train without code");
    train.from = Str(t, "from");
    train.to = Str(t, "to");
    if (train.from.empty() || train.to.empty())
        throw std::runtime_error("train " + train.code + " needs from and to");
    train.trainNo = Str(t, "trainNo", TrainNoFor(train.code));
    train.start = Str(t, "start", train.from);
    train.end = Str(t, "end", train.to);
    train.depart = Str(t, "depart", "08:00");
    train.arrive = Str(t, "arrive", "12:00");
    train.duration = Str(t, "duration", Duration(train.depart, train.arrive));
    train.location = Str(t, "location", "P2");
    train.pageLocation = Str(t, "pageLocation", "H1");
    train.canBuy = t.value("canBuy", true);
    train.seatChoice = t.value("seatChoice", true);
    train.queueCount = t.value("queueCount", 0);
    train.opens = Str(t, "opens");
    if (!train.opens.empty()) {
        const std::string clock = train.opens.size() > 10 ? train.opens.substr(11) : train.opens;
        if (!ParseClock(clock) ||
            (train.opens.size() > 10 && !ChinaMidnightMs(train.opens.substr(0, 10))))
            throw std::runtime_error("unreadable opens of train " + train.code);
    }
    train.opensAfterMs = t.value("opensAfterMs", std::int64_t{-1});
    if (t.contains("opensDate")) {
        train.opensDate = ResolveDate(Str(t, "opensDate"));
        if (train.opensDate.empty())
            throw std::runtime_error("unreadable opensDate of train " + train.code);
    }
    if (auto d = t.find("dates"); d != t.end())
        for (const auto& text : *d) {
            std::string date = ResolveDate(text.get<std::string>());
            if (date.empty())
                throw std::runtime_error("unreadable date in train " + train.code);
            train.dates.push_back(date);
        }
    if (auto s = t.find("seats"); s != t.end())
        train.seats = SeatsFromJson(*s);
    if (auto p = t.find("prices"); p != t.end())
        train.prices = PricesFromJson(*p);
    if (auto r = t.find("releases"); r != t.end())
        for (const auto& item : *r)
            train.releases.push_back(ReleaseFromJson(item, train.code));
    return train;
}

Account AccountFromJson(const json& a) {
    Account account;
    account.user = Str(a, "user");
    account.password = Str(a, "password");
    if (account.user.empty())
        throw std::runtime_error("account without user");
    for (const auto& p : a.value("passengers", json::array()))
        account.passengers.push_back(PassengerFromJson(p));
    account.loginCheckCode = Str(a, "loginCheckCode", "3");
    if (account.loginCheckCode.size() != 1 || account.loginCheckCode[0] < '0' ||
        account.loginCheckCode[0] > '3')
        throw std::runtime_error("loginCheckCode is 0, 1, 2 or 3");
    const Passenger* self = account.passengers.empty() ? nullptr : &account.passengers[0];
    account.idNo = Str(a, "idNo", self ? self->idNo : "");
    account.mobile = Str(a, "mobile", self ? self->mobile : "");
    account.passwordExpired = a.value("passwordExpired", false);
    account.loginControl = a.value("loginControl", 0);
    return account;
}

HistoryOrder HistoryFromJson(const json& h) {
    HistoryOrder order;
    order.train = Str(h, "train");
    order.date = ResolveDate(Str(h, "date"));
    order.passenger = Str(h, "passenger");
    order.seat = Str(h, "seat", "O");
    order.ticketType = Str(h, "ticketType", "1");
    order.status = Str(h, "status", "paid");
    order.orderDate =
        h.contains("orderDate") ? ResolveDate(Str(h, "orderDate")) : AddDays(order.date, -3);
    if (order.date.empty() || order.orderDate.empty())
        throw std::runtime_error("history order needs a readable date");
    return order;
}

} // namespace

Scenario ScenarioFromJson(const json& j) {
    if (!j.is_object())
        throw std::runtime_error("a scenario is a JSON object");
    Scenario s;
    try {
        s.presaleDays = j.value("presaleDays", 30);
        s.saleOpenTime = j.value("saleOpenTime", std::string{});
        if (!s.saleOpenTime.empty() && !ParseClock(s.saleOpenTime))
            throw std::runtime_error("unreadable saleOpenTime");
        if (auto p = j.find("studentPeriods"); p != j.end())
            for (const auto& range : *p)
                s.studentPeriods.emplace_back(range.at(0).get<std::string>(),
                                              range.at(1).get<std::string>());
        s.payMinutes = j.value("payMinutes", 30);
        s.queuePolls = std::max(1, j.value("queuePolls", 1));
        s.queueMs = std::max(0, j.value("queueMs", 10000));
        s.tokenPolicy = j.value("tokenPolicy", std::string("recent"));
        if (s.tokenPolicy != "recent" && s.tokenPolicy != "latest")
            throw std::runtime_error("tokenPolicy is recent or latest");
        s.captchaCheck = j.value("captchaCheck", true);
        s.oneUnfinishedOrder = j.value("oneUnfinishedOrder", false);
        s.sessionIdleMs = std::max(0, j.value("sessionIdleMs", 0));
        s.today = j.value("today", false);
        s.queryUrl = j.value("queryUrl", s.queryUrl);
        if (!IsTodayQueryUrl(s.queryUrl))
            throw std::runtime_error("queryUrl is leftTicket/query followed by a letter");
        s.slidePasscode = j.value("slidePasscode", false);
        s.refuseClient = j.value("refuseClient", std::string{});
        s.qrSeconds = std::max(1, j.value("qrSeconds", 300));
        s.sweepLogin = j.value("sweepLogin", true);
        if (auto st = j.find("stations"); st != j.end())
            for (const auto& [code, name] : st->items())
                s.stations[code] = name.get<std::string>();
        if (auto sms = j.find("sms"); sms != j.end()) {
            s.smsAccount = Str(*sms, "account");
            s.smsPassword = Str(*sms, "password");
        }
        for (const auto& a : j.value("accounts", json::array()))
            s.accounts.push_back(AccountFromJson(a));
        for (const auto& t : j.value("trains", json::array()))
            s.trains.push_back(TrainFromJson(t));
        for (const auto& h : j.value("history", json::array()))
            s.history.push_back(HistoryFromJson(h));
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("malformed scenario: ") + e.what());
    }
    s.source = j;
    return s;
}

bool IsTodayQueryUrl(const std::string& path) {
    const std::string stem = "leftTicket/query";
    // One character beyond the stem is required: "leftTicket/queryG" passes, while
    // "leftTicket/query" and "leftTicket/queryGo" do not. The cast is needed because isalpha is
    // undefined for negative char values.
    return path.size() == stem.size() + 1 && path.starts_with(stem) &&
           std::isalpha(static_cast<unsigned char>(path.back()));
}

} // namespace ta::sim
