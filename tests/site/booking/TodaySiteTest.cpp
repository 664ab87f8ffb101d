// Today's protocol against the practice site: which protocol, the QR and the password + SMS
// logins, the renamed query, and the 2024 order forms, asserted on the wire.
#include <regex>

#include "DemoTask.h"
#include "SiteWire.h"
#include "booking/OrderAnswer.h"
#include "booking/OrderSteps.h"
#include "booking/today/LoginPassword.h"
#include "booking/today/TodayHeaders.h"
#include "booking/today/TodayOrderSteps.h"
#include "grab/TaskRow.h"
#include "net/HttpSession.h"
#include "text/Encoding.h"

namespace ta::test {
namespace {

// The ID number as today's passenger list shows it.
constexpr const char* kMaskedNumber = "1101***********237";

// The booking scenario with today's switch on and an account of every login check.
nlohmann::json TodayScenario() {
    nlohmann::json s = BookingScenario();
    s["today"] = true;
    // Builds an account with one passenger. The innermost braces make the passenger an object and
    // the pair around them makes the list that holds it; with one pair fewer, passengers would be
    // an object instead of an array.
    auto account = [](const char* user, const char* check, const char* name, const char* id) {
        return nlohmann::json{
            {"user", user},
            {"password", "demo1234"},
            {"loginCheckCode", check},
            {"passengers",
             {{{"passenger_name", name}, {"passenger_id_no", id}, {"mobile_no", "13900000009"}}}}};
    };
    s["accounts"].push_back(account("direct", "0", "赵六", "110101198805055678"));
    s["accounts"].push_back(account("slider", "2", "孙八", "110101198608083456"));
    nlohmann::json old = account("oldpass", "0", "周九", "110101198509092345");
    // The password of this account is right but out of date, which lets a test tell the answer 101
    // from that for a wrong password.
    old["passwordExpired"] = true;
    s["accounts"].push_back(old);
    return s;
}

class TodaySite : public BookingSite {
protected:
    // The base set-up comes first because it checks the simulator and creates the client and the
    // date. The second scenario then replaces the one the base loaded, and the log is emptied
    // again so that tests count from zero.
    void SetUp() override {
        BookingSite::SetUp();
        ASSERT_TRUE(m_sim.LoadScenario(TodayScenario()));
        m_sim.ClearLog();
    }

    // Plays the phone's part in the QR login. A body left out is a null JSON value, which would be
    // dumped as the word null, so an empty object is sent in its place.
    nlohmann::json Phone(const std::string& action, const nlohmann::json& body = {}) {
        return nlohmann::json::parse(
            m_sim.Control("POST", "/sim/qr/" + action, body.is_null() ? "{}" : body.dump()));
    }

    // The SMS road of the demo account up to a logged-in client.
    void SmsLogIn() {
        ASSERT_EQ(m_client->DetectProtocol(), SiteProtocol::Today);
        m_client->SetProtocol(SiteProtocol::Today);
        EXPECT_FALSE(m_client->StartPassportLogin());
        ASSERT_TRUE(m_client->SendLoginSms("demo", "1237").Done());
        const auto code = LastSmsCode();
        ASSERT_TRUE(m_client->PasswordLogin("demo", kPassword, code).Done());
        ASSERT_TRUE(m_client->FinishPassportLogin().Done());
    }

    // The demo account's first passenger's task for 二等座 on G1, with the train's query values.
    GrabRequest SecondClassOnG1(const std::string& seatWish = {}) {
        TaskRow row = test::DemoRow("G1", m_date);
        row.passengers.front().documentNumber = kMaskedNumber;
        row.passengers.front().seatWish = seatWish;
        GrabRequest r = RequestOf(row);
        TrainRow train;
        EXPECT_TRUE(m_client->QueryTrain(0, r.trainDate, r.fromTelecode, r.toTelecode, "G1", train)
                        .Found());
        TakeTrainValues(r, train, "O");
        return r;
    }

    // Returns the first six digits in a row from the newest message, or an empty string when the
    // inbox is empty or the message holds no such run.
    std::string LastSmsCode() {
        const nlohmann::json inbox = m_sim.SmsInbox();
        if (inbox.empty()) {
            return {};
        }
        std::smatch m;
        // The text needs a variable of its own: the match keeps iterators into it, and m.str()
        // reads through them.
        const std::string text = inbox.back().value("content", "");
        return std::regex_search(text, m, std::regex("[0-9]{6}")) ? m.str() : std::string{};
    }
};

TEST_F(TodaySite, TheSiteSaysWhichProtocolItSpeaks) {
    EXPECT_EQ(m_client->DetectProtocol(), SiteProtocol::Today);
    EXPECT_EQ(m_client->QueryPath(), "/otn/leftTicket/queryG");
    std::vector<Wire> wire = Requests(m_sim);
    // One request settles both questions. The answer to login/conf also names the query path,
    // which is why QueryPath already gives queryG although no query has been sent.
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].method, "POST");
    EXPECT_EQ(wire[0].path, "/otn/login/conf");
    EXPECT_EQ(wire[0].body, "");

    // The site of 2018 has no switches: 404.
    nlohmann::json old = BookingScenario();
    ASSERT_TRUE(m_sim.LoadScenario(old));
    EXPECT_EQ(m_client->DetectProtocol(), SiteProtocol::Y2018);
    // No answer at all decides nothing.
    BookingClient nowhere("http://127.0.0.1:1", HttpSession(m_jar));
    EXPECT_EQ(nowhere.DetectProtocol(), std::nullopt);
}

TEST_F(TodaySite, QrLoginPollsUntilThePhoneConfirmsThenTakesTheSessionSteps) {
    EXPECT_FALSE(m_client->StartPassportLogin());
    std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 3u);
    EXPECT_EQ(wire[0].method + " " + wire[0].path, "GET /otn/resources/login.html");
    EXPECT_EQ(wire[1].method + " " + wire[1].path, "POST /otn/login/conf");
    EXPECT_EQ(wire[2].path, "/passport/web/auth/uamtk-static");
    EXPECT_EQ(wire[2].body, "appid=otn");
    EXPECT_FALSE(wire[2].Header("Cookie").empty()); // the login page's session goes along

    QrCodeAnswer qr = m_client->CreateQrCode();
    ASSERT_FALSE(qr.uuid.empty()) << qr.message;
    ASSERT_GE(qr.png.size(), 8u);
    EXPECT_EQ(qr.png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Waiting);
    EXPECT_EQ(Phone("scan", {{"account", "demo"}})["state"], 1);
    EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Scanned);
    Phone("error");
    EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::SiteError);
    Phone("confirm");
    m_sim.ClearLog();
    const QrCheck confirmed = m_client->CheckQrCode(qr.uuid);
    EXPECT_EQ(confirmed.state, QrCodeState::Confirmed);
    EXPECT_EQ(confirmed.message, "扫码登录成功");
    wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].body, "RAIL_DEVICEID=&RAIL_EXPIRATION=&uuid=" + qr.uuid + "&appid=otn");
    EXPECT_EQ(wire[0].Header("X-Requested-With"), "XMLHttpRequest");
    // A code logs in once.
    EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Expired);

    m_sim.ClearLog();
    EXPECT_EQ(m_client->CheckLogin(), LoginCheck::LoggedOut);
    ASSERT_TRUE(m_client->FinishPassportLogin().Done());
    wire = Requests(m_sim);
    std::vector<std::string> steps;
    for (const Wire& w : wire) {
        steps.push_back(w.method + " " + w.path);
    }
    // With or without the transport following the redirects, these come in this order.
    auto at = [&](const std::string& step) {
        return std::find(steps.begin(), steps.end(), step) - steps.begin();
    };
    ASSERT_LT(at("POST /passport/web/auth/uamtk"), static_cast<long>(steps.size()));
    EXPECT_LT(at("GET /otn/passport"), at("POST /passport/web/auth/uamtk"));
    EXPECT_LT(at("POST /passport/web/auth/uamtk"), at("POST /otn/uamauthclient"));
    EXPECT_LT(at("POST /otn/uamauthclient"), at("POST /otn/login/conf"));
    const Wire& client = wire[static_cast<std::size_t>(at("POST /otn/uamauthclient"))];
    EXPECT_TRUE(client.body.starts_with("tk=")) << client.body;
    EXPECT_NE(m_jar.Snapshot().find("uKey="), std::string::npos);
    EXPECT_EQ(m_client->CheckLogin(), LoginCheck::LoggedIn);

    // An expired code says so.
    qr = m_client->CreateQrCode();
    Phone("expire", {{"uuid", qr.uuid}});
    EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Expired);
}

TEST_F(TodaySite, PasswordAndSmsLoginByLoginCheckKind) {
    EXPECT_EQ(m_client->CheckLoginVerify("demo").kind, LoginCheckKind::Sms);
    EXPECT_EQ(m_client->CheckLoginVerify("direct").kind, LoginCheckKind::None);
    EXPECT_EQ(m_client->CheckLoginVerify("slider").kind, LoginCheckKind::SlideOnly);

    // The code goes to the holder's mobile only for the right last four document characters.
    const LoginReply wrongTail = m_client->SendLoginSms("demo", "9999");
    EXPECT_EQ(wrongTail.result, LoginResult::Refused);
    EXPECT_EQ(wrongTail.words, "用户名或证件号码后4位输入错误！");
    EXPECT_TRUE(m_sim.SmsInbox().empty());
    m_sim.ClearLog();
    const LoginReply sent = m_client->SendLoginSms("demo", "1237");
    EXPECT_TRUE(sent.Done());
    EXPECT_EQ(sent.words, "获取手机验证码成功！");
    std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].body, "appid=otn&username=demo&castNum=1237");
    const std::string code = LastSmsCode();
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(m_sim.SmsInbox().back()["mobile"], "13800000001");
    // The 60 s resend wait.
    EXPECT_EQ(m_client->SendLoginSms("demo", "1237").words, "获取验证码过于频繁，请稍后再试！");

    EXPECT_EQ(m_client->PasswordLogin("demo", "wrong", code).result, LoginResult::Refused);
    EXPECT_EQ(
        m_client->PasswordLogin("demo", kPassword, "000000" == code ? "111111" : "000000").result,
        LoginResult::Refused);
    m_sim.ClearLog();
    const LoginReply done = m_client->PasswordLogin("demo", kPassword, code);
    EXPECT_TRUE(done.Done()) << done.words;
    wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].path, "/passport/web/login");
    EXPECT_EQ(wire[0].FormKeys(), (std::vector<std::string>{
                                      "sessionId", "sig", "if_check_slide_passcode_token", "scene",
                                      "checkMode", "randCode", "username", "password", "appid"}));
    EXPECT_EQ(wire[0].Form("checkMode"), "0");
    EXPECT_EQ(wire[0].Form("randCode"), code);
    // SM4-ECB under the site's key, as `openssl enc -sm4-ecb` gives it.
    EXPECT_EQ(wire[0].Form("password"), "@tcXZJx65jw0XTObUfiusmg==");
    EXPECT_EQ(wire[0].Header("isPasswordCopy"), "N");
    ASSERT_TRUE(m_client->FinishPassportLogin().Done());
    EXPECT_EQ(m_client->CheckLogin(), LoginCheck::LoggedIn);

    // Code 0: no SMS; the password alone.
    BookingClient other(m_sim.Origin(), HttpSession(m_jar));
    EXPECT_TRUE(other.PasswordLogin("direct", "demo1234", "").Done());
    // A password the site wants changed: 101, in plain words.
    const LoginReply stale = other.PasswordLogin("oldpass", "demo1234", "");
    EXPECT_EQ(stale.result, LoginResult::Refused);
    EXPECT_NE(stale.words.find("重新设置密码"), std::string::npos);
}

TEST_F(TodaySite, QueryFollowsTheRenamedPathAndReadsTodaysFields) {
    ASSERT_EQ(m_client->DetectProtocol(), SiteProtocol::Today);
    m_client->SetProtocol(SiteProtocol::Today);
    TrainQueryAnswer read = m_client->QueryTrains(0, m_date, "VNP", "AOH");
    ASSERT_EQ(read.kind, TrainQueryKind::Trains);
    std::vector<TrainRow> rows = read.trains;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].trainCode, "G1");
    EXPECT_EQ(rows[0].seatDiscountInfo, "O0095M009590095");
    EXPECT_EQ(rows[0].bedLevelInfo, "");
    std::vector<Wire> wire = Requests(m_sim, "/otn/leftTicket");
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].path, "/otn/leftTicket/queryG");
    EXPECT_EQ(wire[0].Header("If-Modified-Since"), "0");

    // The site renames its query: the stale path answers c_url, which the client takes.
    m_sim.Control("POST", "/sim/today", R"({"queryUrl":"leftTicket/queryU"})");
    m_sim.ClearLog();
    read = m_client->QueryTrains(0, m_date, "VNP", "AOH");
    ASSERT_EQ(read.kind, TrainQueryKind::Trains);
    rows = read.trains;
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(m_client->QueryPath(), "/otn/leftTicket/queryU");
    wire = Requests(m_sim, "/otn/leftTicket");
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].path, "/otn/leftTicket/queryG");
    EXPECT_EQ(wire[1].path, "/otn/leftTicket/queryU");
}

TEST_F(TodaySite, OrderSendsTheMaskedPassengerBackWithTodaysFormsAndIsCancelled) {
    SmsLogIn();
    std::vector<PassengerRecord> passengers;
    ASSERT_TRUE(m_client->LoadPassengers(passengers).ok);
    ASSERT_EQ(passengers.size(), 2u);
    EXPECT_EQ(passengers[0].passenger_id_no, "1101***********237");
    EXPECT_EQ(passengers[0].mobile_no, "138****0001");
    ASSERT_FALSE(passengers[0].allEncStr.empty());

    GrabRequest r = SecondClassOnG1();
    m_sim.ClearLog();
    const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
    ASSERT_TRUE(outcome.Is(OrderOutcomeKind::Ordered)) << outcome.result;

    const std::vector<Wire> wire = Requests(m_sim, "/otn/");
    std::vector<std::string> paths;
    for (const Wire& w : wire) {
        paths.push_back(w.path);
    }
    auto find = [&](const std::string& path) -> const Wire& {
        auto it = std::find(paths.begin(), paths.end(), path);
        EXPECT_NE(it, paths.end()) << path;
        return wire[static_cast<std::size_t>(it - paths.begin())];
    };
    const Wire& submit = find("/otn/leftTicket/submitOrderRequest");
    EXPECT_EQ(submit.Form("seat_discount_info"), "O0095M009590095");
    EXPECT_EQ(submit.FormKeys().back(), "undefined");
    const std::string passenger =
        "O,0,1,张三,1,1101***********237,138****0001,N," + passengers[0].allEncStr;
    const Wire& check = find("/otn/confirmPassenger/checkOrderInfo");
    EXPECT_EQ(check.Form("passengerTicketStr"), passenger);
    EXPECT_EQ(check.Form("oldPassengerStr"), "张三,1,1101***********237,1_");
    EXPECT_EQ(check.FormKeys(),
              (std::vector<std::string>{"cancel_flag", "bed_level_order_num", "passengerTicketStr",
                                        "oldPassengerStr", "tour_flag", "whatsSelect", "sessionId",
                                        "sig", "scene", "_json_att", "REPEAT_SUBMIT_TOKEN"}));
    // getQueueCount as the 2024 browser sends it: the order page's train_location (not the query
    // entry's, nor a fixed H2), its leftTicketStr encoded once more, the date as Date.toString().
    const Wire& count = find("/otn/confirmPassenger/getQueueCount");
    EXPECT_EQ(count.Form("train_location"), "H1");
    EXPECT_NE(r.trainLocation, "H1");
    EXPECT_EQ(count.Form("leftTicket"), r.orderLeftTicketStr);
    EXPECT_NE(count.body.find("&leftTicket=" + UrlEncode(r.orderLeftTicketStr, true, true) + "&"),
              std::string::npos);
    EXPECT_NE(count.body.find("%25"), std::string::npos);
    EXPECT_TRUE(count.body.starts_with("train_date=" + TodayQueueDateText(r.orderTrainDate) +
                                       "&train_no="));
    EXPECT_NE(
        count.body.find("+GMT%2B0800+(%E4%B8%AD%E5%9B%BD%E6%A0%87%E5%87%86%E6%97%B6%E9%97%B4)"),
        std::string::npos);
    // One browser: every request of the session with the same User-Agent, each step from its page.
    for (const Wire& w : wire) {
        EXPECT_EQ(w.Header("User-Agent"), std::string(kTodayUserAgent)) << w.path;
    }
    EXPECT_NE(count.Header("Referer").find("/otn/confirmPassenger/initDc"), std::string::npos);
    EXPECT_EQ(count.Header("Origin"), m_sim.Origin());
    EXPECT_EQ(count.Header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(find("/otn/confirmPassenger/initDc").Header("Sec-Fetch-Mode"), "navigate");
    const Wire& confirm = find("/otn/confirmPassenger/confirmSingleForQueue");
    EXPECT_EQ(confirm.Form("train_location"), "H1");
    EXPECT_EQ(confirm.FormKeys(),
              (std::vector<std::string>{"passengerTicketStr", "oldPassengerStr", "purpose_codes",
                                        "key_check_isChange", "leftTicketStr", "train_location",
                                        "choose_seats", "seatDetailType", "is_jy", "is_cj",
                                        "encryptedData", "whatsSelect", "roomType", "dwAll",
                                        "_json_att", "REPEAT_SUBMIT_TOKEN"}));
    EXPECT_EQ(confirm.Form("passengerTicketStr"), passenger);
    EXPECT_EQ(confirm.Form("encryptedData"), "");
    EXPECT_EQ(confirm.Form("choose_seats"), "");
    EXPECT_EQ(confirm.Form("seatDetailType"), "000");
    const auto log = std::find(paths.begin(), paths.end(), "/otn/basedata/log");
    const auto wait =
        std::find(paths.begin(), paths.end(), "/otn/confirmPassenger/queryOrderWaitTime");
    EXPECT_LT(std::find(paths.begin(), paths.end(), "/otn/confirmPassenger/confirmSingleForQueue"),
              log);
    EXPECT_LT(log, wait);
    EXPECT_EQ(find("/otn/basedata/log").Form("type"), "dc");

    ASSERT_EQ(m_client->QueryUnfinishedOrders().kind, UnfinishedKind::Orders);
    EXPECT_TRUE(m_client->CancelOrder(r.orderId).ok);
}

// The seat letter goes on today's confirmation as checkOrderInfo allows it, and the site seats
// the passenger by it.
TEST_F(TodaySite, ASeatWishGoesOnTodaysConfirmation) {
    SmsLogIn();
    std::vector<PassengerRecord> passengers;
    ASSERT_TRUE(m_client->LoadPassengers(passengers).ok);
    GrabRequest r = SecondClassOnG1("1F");
    m_sim.ClearLog();
    ASSERT_TRUE(m_client->SubmitOrder(r, Today()).Is(OrderOutcomeKind::Ordered));

    const std::vector<Wire> confirms =
        Requests(m_sim, "/otn/confirmPassenger/confirmSingleForQueue");
    ASSERT_EQ(confirms.size(), 1u);
    EXPECT_EQ(confirms[0].Form("choose_seats"), "1F");
    EXPECT_EQ(confirms[0].Form("seatDetailType"), "000");
    EXPECT_TRUE(r.wishNote.empty());
    const nlohmann::json placed = m_sim.Orders().back(); // the scenario's own orders come first
    EXPECT_EQ(placed["passengers"], nlohmann::json{"张三"});
    ASSERT_EQ(placed["seatNames"].size(), 1u);
    EXPECT_EQ(placed["seatNames"][0].get<std::string>().substr(2), "F号");
}

TEST_F(TodaySite, AnOrderPageAskingForTheSlideStopsTheOrderWithAMessage) {
    SmsLogIn();
    std::vector<PassengerRecord> passengers;
    ASSERT_TRUE(m_client->LoadPassengers(passengers).ok);
    m_sim.Control("POST", "/sim/today", R"({"slidePasscode":true})");
    TaskRow row = test::DemoRow("G1", m_date);
    row.passengers.front().documentNumber = kMaskedNumber;
    GrabRequest r = RequestOf(row);
    TrainRow train;
    ASSERT_TRUE(
        m_client->QueryTrain(0, r.trainDate, r.fromTelecode, r.toTelecode, "G1", train).Found());
    r.secretStr = train.secretStr;
    r.seatDiscountInfo = train.seatDiscountInfo;
    r.seatType = "O";
    m_sim.ClearLog();
    const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
    EXPECT_EQ(outcome.kind, OrderOutcomeKind::HandOver);
    EXPECT_EQ(outcome.result, kSlidePasscodeStop);
    EXPECT_FALSE(outcome.confirmSent);
    EXPECT_TRUE(Requests(m_sim, "/otn/confirmPassenger/checkOrderInfo").empty());

    // A passenger the login did not list cannot be named to the site; nothing was sent, so no
    // order is to be looked up.
    r.idNumber = "110101199001011237";
    m_sim.ClearLog();
    const OrderOutcome unlisted = m_client->SubmitOrder(r, Today());
    EXPECT_EQ(unlisted.kind, OrderOutcomeKind::PassengerMissing);
    EXPECT_FALSE(unlisted.confirmSent);
    EXPECT_EQ(unlisted.result, kPassengerNotListed);
    EXPECT_TRUE(Requests(m_sim, "/otn/leftTicket/submitOrderRequest").empty());
}

// The practice site is as strict as the capture: a getQueueCount the browser would not send is
// refused with the site's envelope and the reason in its request log; the browser's form passes.
TEST_F(TodaySite, AQueueCountTheBrowserWouldNotSendIsRefusedAndLogged) {
    SmsLogIn();
    std::vector<PassengerRecord> passengers;
    ASSERT_TRUE(m_client->LoadPassengers(passengers).ok);
    GrabRequest r = SecondClassOnG1();
    // The order runs up to getQueueCount, whose answer is lost: its token is checked and open.
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/getQueueCount"}, {"drop", true}, {"count", 2}}));
    ASSERT_FALSE(m_client->SubmitOrder(r, Today()).Is(OrderOutcomeKind::Ordered));
    ASSERT_FALSE(r.submitToken.empty());
    ASSERT_TRUE(m_sim.ClearFaults());

    const std::string right =
        TodayQueueCountBody(r.orderTrainDate, r.trainNo, r.trainCode, "O", "VNP", "AOH",
                            r.orderLeftTicketStr, "00", r.orderTrainLocation, r.submitToken);
    auto replaced = [&](const std::string& key, const std::string& value) {
        const std::size_t at = right.find(key + "=");
        const std::size_t end = right.find('&', at);
        return right.substr(0, at + key.size() + 1) + value + right.substr(end);
    };
    struct Case {
        const char* name;
        std::string body;
        std::string headers;
        const char* reason; // a part of the logged reason
    };
    const std::string xhr = TodayXhrHeaders(m_sim.Origin(), kOrderPage, true);
    const Case cases[] = {
        {"the 2018 step's fixed location", replaced("train_location", "H2"), xhr, "train_location"},
        {"the query entry's location", replaced("train_location", r.trainLocation), xhr,
         "train_location"},
        {"leftTicket encoded once", replaced("leftTicket", r.orderLeftTicketStr), xhr,
         "leftTicket"},
        {"the query entry's leftTicket", replaced("leftTicket", UrlEncode(r.leftTicket)), xhr,
         "leftTicket"},
        {"the 2018 date text", replaced("train_date", QueueDateText(r.orderTrainDate)), xhr,
         "Date.toString()"},
        {"a field the browser does not send", right + "&randCode=", xhr, "fields"},
        {"the 2018 headers", right,
         "X-Requested-With: XMLHttpRequest\r\nUser-Agent: " + std::string(kTodayUserAgent) +
             "\r\nReferer: " + m_sim.Origin() + "/otn/login/init",
         "Origin"},
        {"another browser", right,
         "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) Chrome/49.0\r\n" +
             xhr.substr(xhr.find("\r\n") + 2),
         "User-Agent"},
    };
    HttpSession raw(m_jar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.ClearLog();
        const std::string answer = raw.SendRequest(
            m_sim.Origin() + "/otn/confirmPassenger/getQueueCount", "POST", c.body, c.headers);
        EXPECT_NE(answer.find("\"status\":false"), std::string::npos) << answer;
        const nlohmann::json log = m_sim.RequestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].value("refused", "").find(c.reason), std::string::npos)
            << log[0].value("refused", "");
    }
    m_sim.ClearLog();
    const std::string answer =
        raw.SendRequest(m_sim.Origin() + "/otn/confirmPassenger/getQueueCount", "POST", right, xhr);
    EXPECT_TRUE(ReadQueueCount(answer).ok) << answer;
    EXPECT_FALSE(m_sim.RequestLog()[0].contains("refused"));
}

// The passport's steps are held to the login page's forms and headers too.
TEST_F(TodaySite, APassportStepTheLoginPageWouldNotSendIsRefusedAndLogged) {
    ASSERT_EQ(m_client->DetectProtocol(), SiteProtocol::Today);
    m_client->SetProtocol(SiteProtocol::Today);
    EXPECT_FALSE(m_client->StartPassportLogin());
    const QrCodeAnswer qr = m_client->CreateQrCode();
    ASSERT_FALSE(qr.uuid.empty());
    const std::string xhr = TodayXhrHeaders(m_sim.Origin(), "/otn/resources/login.html", true);
    const std::string right = "RAIL_DEVICEID=&RAIL_EXPIRATION=&uuid=" + qr.uuid + "&appid=otn";
    struct Case {
        const char* name;
        std::string body;
        std::string headers;
        const char* reason;
    };
    const Case cases[] = {
        {"without the device fields", "uuid=" + qr.uuid + "&appid=otn", xhr, "fields"},
        {"no XMLHttpRequest", right,
         "User-Agent: " + std::string(kTodayUserAgent) + "\r\nOrigin: " + m_sim.Origin() +
             "\r\nReferer: " + m_sim.Origin() + "/otn/resources/login.html",
         "Sec-Fetch-Site"},
        {"from another page", right, TodayXhrHeaders(m_sim.Origin(), "/otn/view/index.html", true),
         "Referer"},
    };
    HttpSession raw(m_jar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.ClearLog();
        const std::string answer =
            raw.SendRequest(m_sim.Origin() + "/passport/web/checkqr", "POST", c.body, c.headers);
        EXPECT_NE(answer.find("\"result_code\":5"), std::string::npos) << answer;
        const nlohmann::json log = m_sim.RequestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].value("refused", "").find(c.reason), std::string::npos)
            << log[0].value("refused", "");
    }
    EXPECT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Waiting);
}

// On command the site refuses this client as it did plain clients in 2025-26: the order page
// sent to its error page, or 系统繁忙 at every confirmation.
TEST_F(TodaySite, TheSiteRefusesThisClientOnCommand) {
    SmsLogIn();
    std::vector<PassengerRecord> passengers;
    ASSERT_TRUE(m_client->LoadPassengers(passengers).ok);
    m_sim.Control("POST", "/sim/today", R"({"refuseClient":"initDc"})");
    GrabRequest r = SecondClassOnG1();
    const OrderOutcome page = m_client->SubmitOrder(r, Today());
    EXPECT_EQ(page.kind, OrderOutcomeKind::ClientRefused) << page.result;
    EXPECT_EQ(page.result, kInitDcFailed);

    m_sim.Control("POST", "/sim/today", R"({"refuseClient":"confirm"})");
    r = SecondClassOnG1();
    const OrderOutcome busy = m_client->SubmitOrder(r, Today());
    EXPECT_EQ(busy.kind, OrderOutcomeKind::Refused);
    EXPECT_EQ(busy.refusal, OrderRefusal::BusyAtConfirm);
    EXPECT_EQ(busy.siteText, "系统繁忙，请稍后重试！");
    const std::vector<Wire> confirms =
        Requests(m_sim, "/otn/confirmPassenger/confirmSingleForQueue");
    ASSERT_FALSE(confirms.empty());
    const nlohmann::json log = m_sim.RequestLog("/otn/confirmPassenger/confirmSingleForQueue");
    EXPECT_NE(log.back().value("refused", "").find("refuseClient"), std::string::npos);
    // Nothing was ordered.
    for (const nlohmann::json& order : m_sim.Orders()) {
        EXPECT_NE(order.value("status", ""), "unpaid");
        EXPECT_NE(order.value("status", ""), "queued");
    }
}

} // namespace
} // namespace ta::test
