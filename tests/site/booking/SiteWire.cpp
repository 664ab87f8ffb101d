#include "SiteWire.h"

#include <regex>

#include <strings.h>

#include "grab/TaskRow.h"
#include "grab/TaskRowText.h"

namespace ta::test {

std::string Wire::Header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
        if (strcasecmp(n.c_str(), name.c_str()) == 0) {
            return v;
        }
    }
    return {};
}

// Keys come in the order of the log, repeats included, so a test can compare the order of the
// fields as well as their names.
std::vector<std::string> Wire::FormKeys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : form) {
        keys.push_back(k);
    }
    return keys;
}

// The key must match exactly, case included. A field sent empty and a field not sent both give an
// empty string; FormKeys tells them apart.
std::string Wire::Form(const std::string& key) const {
    for (const auto& [k, v] : form) {
        if (k == key) {
            return v;
        }
    }
    return {};
}

namespace {

// Each element is a two-item array of name and value. Pairs in a vector keep order and repeated
// names, which a map would lose.
std::vector<std::pair<std::string, std::string>> PairsOf(const nlohmann::json& array) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& pair : array) {
        out.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    }
    return out;
}

} // namespace

std::vector<Wire> Requests(SimServer& sim, const std::string& pathPrefix) {
    std::vector<Wire> out;
    for (const auto& entry : sim.RequestLog(pathPrefix)) {
        Wire w;
        w.method = entry.value("method", "");
        w.path = entry.value("path", "");
        w.query = entry.value("query", "");
        w.body = entry.value("body", "");
        // The type of the default decides what value() returns, so 0LL keeps the time a long long;
        // a plain 0 would read it as int.
        w.timeMs = entry.value("timeMs", 0LL);
        w.headers = PairsOf(entry.value("headers", nlohmann::json::array()));
        w.form = PairsOf(entry.value("form", nlohmann::json::array()));
        w.queryFields = PairsOf(entry.value("queryFields", nlohmann::json::array()));
        out.push_back(std::move(w));
    }
    return out;
}

nlohmann::json BookingScenario() {
    nlohmann::json s = nlohmann::json::parse(R"json({
  "stations": {"VNP": "北京南", "AOH": "上海虹桥"},
  "queuePolls": 1,
  "accounts": [{"user": "demo", "password": "",
                "passengers": [
                  {"passenger_name": "张三", "sex_code": "M", "passenger_id_no": "110101199001011237",
                   "passenger_type": "1", "mobile_no": "13800000001", "email": "z@example.com"},
                  {"passenger_name": "李四", "sex_code": "F", "passenger_id_no": "110101200203034561",
                   "passenger_type": "3", "mobile_no": "13800000002"}]}],
  "trains": [{"code": "G1", "from": "VNP", "to": "AOH", "depart": "09:00", "arrive": "13:28",
              "location": "P2", "seats": {"9": 2, "M": 10, "O": "有", "W": "--"}}],
  "history": [{"train": "G1", "date": "-7", "passenger": "张三", "seat": "O"}]
})json");
    // Filled in from the constant that LogIn uses, so that the account and the login cannot drift
    // apart.
    s["accounts"][0]["password"] = kPassword;
    return s;
}

// Derived fixtures inherit this and the pointer. The null check keeps a running simulator, and the
// reset in TearDownTestSuite lets the next suite start its own.
void BookingSite::SetUpTestSuite() {
    if (s_sim == nullptr) {
        s_sim = new SimServer();
    }
}

void BookingSite::TearDownTestSuite() {
    delete s_sim;
    s_sim = nullptr;
}

void BookingSite::SetUp() {
    ASSERT_TRUE(m_sim.Ok()) << "the simulator did not start";
    ASSERT_TRUE(m_sim.ClearFaults());
    ASSERT_TRUE(m_sim.LoadScenario(BookingScenario()));
    m_sim.ClearLog();
    m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
    m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
    m_date = Today(3);
}

void BookingSite::LogIn() {
    ASSERT_FALSE(m_client->FetchCaptchaImage().empty());
    const LoginReply reply = m_client->Login("demo", kPassword, m_sim.CaptchaAnswer());
    ASSERT_TRUE(reply.Done()) << reply.words;
}

void BookingSite::LogInToday() {
    ASSERT_EQ(m_client->DetectProtocol(), SiteProtocol::Today);
    m_client->SetProtocol(SiteProtocol::Today);
    ASSERT_FALSE(m_client->StartPassportLogin());
    ASSERT_TRUE(m_client->SendLoginSms("demo", "1237").Done());
    std::smatch code;
    const std::string text = m_sim.SmsInbox().back().value("content", "");
    ASSERT_TRUE(std::regex_search(text, code, std::regex("[0-9]{6}")));
    ASSERT_TRUE(m_client->PasswordLogin("demo", kPassword, code.str()).Done());
    ASSERT_TRUE(m_client->FinishPassportLogin().Done());
    std::vector<PassengerRecord> passengers;
    ASSERT_TRUE(m_client->LoadPassengers(passengers).ok);
}

GrabRequest BookingSite::OrderFor(const std::string& passengerItem,
                                  const std::string& ticketTypeItem, const std::string& document,
                                  const std::string& seatType) {
    GrabRequest r = RequestOf(TaskRow{"G1",
                                      {"北京南", "VNP"},
                                      {"上海虹桥", "AOH"},
                                      m_date,
                                      {PassengerOfTexts(passengerItem, ticketTypeItem, document)},
                                      {"二等座"}});
    TrainRow train;
    const TrainLookup found = m_client->QueryTrain(
        r.ticketType == "3" ? 1 : 0, r.trainDate, r.fromTelecode, r.toTelecode, r.trainCode, train);
    EXPECT_TRUE(found.Found());
    TakeTrainValues(r, train, seatType);
    return r;
}

void BookingSite::ExpectAjaxHeaders(const Wire& w) const {
    EXPECT_EQ(w.Header("X-Requested-With"), "XMLHttpRequest") << w.path;
    EXPECT_EQ(w.Header("User-Agent"),
              "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/49.0.2623.75 Safari/537.36")
        << w.path;
    EXPECT_EQ(w.Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8")
        << w.path;
    EXPECT_EQ(w.Header("Referer"), m_sim.Origin() + "/otn/login/init") << w.path;
    EXPECT_EQ(w.Header("Upgrade-Insecure-Requests"), "1") << w.path;
}

} // namespace ta::test
