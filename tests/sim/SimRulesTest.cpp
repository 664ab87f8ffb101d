// The simulator's own rules, exercised over real HTTP on loopback.
#include "Garbage.h"
#include "SimServer.h"
#include "SiteClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

namespace ta::test {
namespace {

using nlohmann::json;

// Percent-encodes each remaining byte in upper-case hex, so a comma becomes %2C and one Chinese
// character becomes three escapes, one for each UTF-8 byte. Underscores are encoded too, which is
// why callers that need a bare "_" between passengers add it outside this call.
std::string Enc(const std::string& text) { // letters, digits, "-" and "." kept
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be read as unsigned: a negative char is undefined for std::isalnum and would
    // index kHex below its start at c >> 4.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.')
            out.push_back(static_cast<char>(c));
        else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// The queue count's train date as a browser writes local midnight of a yyyy-MM-dd day.
std::string BrowserDate(const std::string& date) {
    std::tm day{};
    day.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    day.tm_mon = std::stoi(date.substr(5, 2)) - 1;
    day.tm_mday = std::stoi(date.substr(8, 2));
    // -1 lets the C library decide about daylight saving, since the caller knows only the date.
    day.tm_isdst = -1;
    // The return value is not needed. The call is made for its side effect: it fills in tm_wday,
    // which the %a below reads.
    std::mktime(&day);
    char text[64];
    // Only the weekday and month names come from strftime. For 2025-03-05 the text is "Wed Mar ",
    // and the line below adds "5 2025" and the fixed midnight tail before everything is encoded.
    std::strftime(text, sizeof text, "%a %b ", &day);
    return Enc(text + std::to_string(day.tm_mday) + " " + date.substr(0, 4) +
               " 00:00:00 GMT+0800 (中国标准时间)");
}

// This name and the document number below are the default party of an Order, so they must match a
// passenger of the first account in MinimalScenario; the passenger list test checks both.
const char* const kName = "张三";
const char* const kIdNo = "110101199001011237";

// The order requests in the site's order, keeping what each answer hands on.
struct Order {
    explicit Order(SiteClient& client) : site(client) {}
    SiteClient& site;
    std::string date = Today(1);
    std::string token, leftTicketStr, keyCheck, location, orderId;

    std::string QueryBody(const std::string& purpose = "ADULT") {
        return site
            .Get("/otn/leftTicket/query?leftTicketDTO.train_date=" + date +
                 "&leftTicketDTO.from_station=VNP&leftTicketDTO.to_station=AOH&purpose_codes=" +
                 purpose)
            .body;
    }
    // Fields of the entry of one train from a query answer.
    std::vector<std::string> Entry(const std::string& body, const std::string& code) {
        std::string list = Between(body, "result\":[", "]}");
        std::size_t pos = 0;
        while ((pos = list.find('"', pos)) != std::string::npos) {
            std::size_t end = list.find('"', pos + 1);
            std::string entry = list.substr(pos + 1, end - pos - 1);
            pos = end + 1;
            std::vector<std::string> fields;
            std::size_t a = 0, b = 0;
            while ((b = entry.find('|', a)) != std::string::npos) {
                fields.push_back(entry.substr(a, b - a));
                a = b + 1;
            }
            fields.push_back(entry.substr(a));
            if (fields.size() > 3 && fields[3] == code)
                return fields;
        }
        return {};
    }
    std::string Submit(const std::string& code, const std::string& purpose = "ADULT") {
        auto fields = Entry(QueryBody(purpose), code);
        if (fields.empty())
            return "no train";
        return site
            .Post("/otn/leftTicket/submitOrderRequest",
                  "secretStr=" + fields[0] + "&train_date=" + date + "&back_train_date=" + Today() +
                      "&tour_flag=dc&purpose_codes=" + purpose +
                      "&query_from_station_name=北京南&query_to_station_name=上海虹桥&undefined")
            .body;
    }
    std::string InitDc() {
        std::string page = site.Post("/otn/confirmPassenger/initDc", "_json_att=").body;
        token = Between(page, "globalRepeatSubmitToken = '", "';");
        leftTicketStr = Between(page, "leftTicketStr':'", "','");
        keyCheck = Between(page, "'key_check_isChange':'", "','");
        location = Between(page, "'train_location':'", "'");
        return page;
    }
    // The passengers of the order (name, document number), all adults with ID cards.
    std::vector<std::pair<std::string, std::string>> party = {{kName, kIdNo}};
    std::string chooseSeats;
    std::string seatDetailType = "000";
    std::string TicketStr(const std::string& seat, const std::string& type = "1") {
        std::string out;
        for (const auto& [name, idNo] : party)
            out += (out.empty() ? "" : "_") +
                   Enc(seat + ",0," + type + "," + name + ",1," + idNo + ",,N");
        return out;
    }
    std::string OldStr() {
        std::string out;
        for (const auto& [name, idNo] : party)
            out += Enc(name + ",1," + idNo + ",1") + "_";
        return out;
    }
    std::string Check(const std::string& seat, const std::string& type = "1") {
        return site
            .Post(
                "/otn/confirmPassenger/checkOrderInfo",
                "cancel_flag=2&bed_level_order_num=000000000000000000000000000000"
                "&passengerTicketStr=" +
                    TicketStr(seat, type) + "&oldPassengerStr=" + OldStr() +
                    "&tour_flag=dc&randCode=&whatsSelect=1&_json_att=&REPEAT_SUBMIT_TOKEN=" + token)
            .body;
    }
    std::string Queue(const std::string& seat, const std::string& train = "G1") {
        return site
            .Post("/otn/confirmPassenger/getQueueCount",
                  "train_date=" + BrowserDate(date) + "&train_no=" + std::string("24000000") +
                      train + "0C&stationTrainCode=" + train + "&seatType=" + seat +
                      "&fromStationTelecode=VNP&toStationTelecode=AOH&leftTicket=x"
                      "&purpose_codes=00&train_location=" +
                      location + "&_json_att=&REPEAT_SUBMIT_TOKEN=" + token)
            .body;
    }
    std::string Confirm(const std::string& seat, const std::string& type = "1") {
        return site
            .Post("/otn/confirmPassenger/confirmSingleForQueue",
                  "passengerTicketStr=" + TicketStr(seat, type) + "&oldPassengerStr=" + OldStr() +
                      "&randCode=&purpose_codes=00&key_check_isChange=" + keyCheck +
                      "&leftTicketStr=" + Enc(leftTicketStr) + "&train_location=P2&choose_seats=" +
                      chooseSeats + "&seatDetailType=" + seatDetailType +
                      "&whatsSelect=1"
                      "&roomType=00&dwAll=N&_json_att=&REPEAT_SUBMIT_TOKEN=" +
                      token)
            .body;
    }
    std::string Wait() {
        std::string body = site.Get("/otn/confirmPassenger/queryOrderWaitTime?random=1"
                                    "&tourFlag=dc&_json_att=&REPEAT_SUBMIT_TOKEN=" +
                                    token)
                               .body;
        orderId = Between(body, "orderId\":\"", "\"");
        return body;
    }
    std::string Result() {
        return site
            .Post("/otn/confirmPassenger/resultOrderForDcQueue",
                  "orderSequence_no=" + orderId + "&_json_att=&REPEAT_SUBMIT_TOKEN=" + token)
            .body;
    }
    // The whole road for one seat; returns the order id, empty when a step refused.
    std::string Place(const std::string& seat, const std::string& code = "G1") {
        if (Submit(code).find("status\":true") == std::string::npos)
            return {};
        InitDc();
        if (Check(seat).find("submitStatus\":true") == std::string::npos ||
            Queue(seat, code).find("true") == std::string::npos ||
            Confirm(seat).find("submitStatus\":true") == std::string::npos)
            return {};
        for (int i = 0; i < 5 && orderId.empty(); ++i)
            Wait();
        if (Result().find("submitStatus\":true") == std::string::npos)
            return {};
        return orderId;
    }
};

// GoogleTest builds a new fixture for each test, so each one starts its own simulator. Orders,
// sessions, faults and query counts do not carry over between tests.
class SimTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The scenario loaded is only the
    // default; tests that need other seats or timings load their own over it.
    void SetUp() override {
        ASSERT_TRUE(sim.Ok()) << "sitesim did not start";
        ASSERT_TRUE(sim.LoadScenario(MinimalScenario()));
    }
    // Gives the client the cookies of a finished login, so tests need not go through the captcha.
    // A fatal assertion here returns only from this helper, not from the test that called it.
    void LogIn(SiteClient& site) {
        std::string cookies = LoginCookies(sim);
        ASSERT_FALSE(cookies.empty());
        site.SetCookies(cookies);
    }
    SimServer sim;
};

// Width and height from the JPEG's start-of-frame segment.
std::pair<int, int> JpegSize(const std::string& jpeg) {
    // Starts at 2 to step over the two-byte start-of-image marker. The bound keeps i + 8, the last
    // byte read below, inside the data; a cut-off picture ends in {0, 0}.
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        // Without the cast, bytes from 0x80 up could turn negative and spoil both the 0xFF test
        // and the sums.
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(jpeg[k]); };
        if (byte(i) != 0xFF)
            return {0, 0};
        unsigned marker = byte(i + 1);
        // Segment lengths are big-endian, so the first byte counts 256 times.
        std::size_t length = byte(i + 2) * 256u + byte(i + 3);
        // These markers are the baseline, extended and progressive frame headers. After the length
        // comes one precision byte, then height, then width. A width of 293 is stored as 1 and 37,
        // since 1 * 256 + 37 = 293.
        if (marker >= 0xC0 && marker <= 0xC2)
            return {byte(i + 7) * 256 + byte(i + 8), byte(i + 5) * 256 + byte(i + 6)};
        // The length counts its own two bytes but not the two marker bytes, hence the extra 2. A
        // segment of length 16 starting at 2 puts the next marker at 20.
        i += 2 + length;
    }
    return {0, 0};
}

// Answers are lists of x,y points, and what counts is the set of tiles they fall in, not the exact
// points. Each case builds its answer from the right one, because the picture differs from run to
// run.
TEST_F(SimTest, CaptchaIsAJpegOfTheSiteShapeAndChecksTheTileSet) {
    SiteClient site(sim.Origin());
    site.Get("/otn/login/init");
    struct Case {
        const char* what;
        std::function<std::string(const std::string& right)> answer;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"right tiles", [](const std::string& r) { return r; }, true},
        {"right tiles, other points inside them",
         [](const std::string& r) {
             // move every point a little inside its tile
             std::string out;
             std::size_t pos = 0;
             bool x = true;
             // Reads the numbers in turn as x, y, x, y and shifts x by 3 and y by -2. For "40,50"
             // the result is "43.000000,48.000000", so this case also shows that decimals are
             // accepted.
             while (pos <= r.size()) {
                 std::size_t end = r.find(',', pos);
                 double v = std::stod(r.substr(pos, end - pos)) + (x ? 3 : -2);
                 out += (out.empty() ? "" : ",") + std::to_string(v);
                 x = !x;
                 // The last number has no comma after it. Leaving here avoids computing the next
                 // position from npos.
                 if (end == std::string::npos)
                     break;
                 pos = end + 1;
             }
             return out;
         },
         true},
        {"one tile too many", [](const std::string& r) { return r + ",255,117,253,50"; }, false},
        {"empty answer", [](const std::string&) { return std::string{}; }, false},
        {"odd list", [](const std::string& r) { return r + ",40"; }, false},
        {"point outside the picture", [](const std::string& r) { return r + ",300,40"; }, false},
        {"not numbers", [](const std::string&) { return std::string("a,b"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own picture, because an earlier refused case has spent the one
        // before.
        auto picture = site.Get("/otn/passcodeNew/getPassCodeNew?module=login&rand=sjrand&0.1");
        ASSERT_EQ(picture.status, 200);
        ASSERT_GE(picture.body.size(), 2u);
        // 0xFF 0xD8 opens every JPEG file.
        EXPECT_EQ(static_cast<unsigned char>(picture.body[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(picture.body[1]), 0xD8);
        EXPECT_EQ(JpegSize(picture.body), std::make_pair(293, 190));
        // Read only after the picture was fetched, so that it belongs to this picture.
        const std::string right = sim.CaptchaAnswer();
        ASSERT_FALSE(right.empty());
        std::string sent = c.answer(right);
        // The case adds points in two tiles. If one of them is already part of the right answer,
        // the addition may not change the tile set enough, so points in the six other tiles are
        // sent instead to make the answer surely wrong.
        if (sent == right + ",255,117,253,50" && (right.find("255,117") != std::string::npos ||
                                                  right.find("253,50") != std::string::npos))
            sent = right + ",33.5,111.5,38.5,40,110.5,35,180,42,109,110,182,115"; // all eight
        auto check =
            site.Post("/otn/passcodeNew/checkRandCodeAnsyn", "randCode=" + sent + "&rand=sjrand");
        EXPECT_NE(check.body.find(c.accepted ? "msg\":\"TRUE" : "msg\":\"FALSE"), std::string::npos)
            << check.body;
        if (!c.accepted) { // a refused picture is spent: the right answer no longer passes
            check = site.Post("/otn/passcodeNew/checkRandCodeAnsyn",
                              "randCode=" + right + "&rand=sjrand");
            EXPECT_NE(check.body.find("msg\":\"FALSE"), std::string::npos);
        }
    }
}

// Walks one account through its states: no session, a wrong password, a good login and an expired
// session. checkUser is the probe, and its flag is true only while the session lives.
TEST_F(SimTest, LoginSetsTheCookiesThatLaterRequestsNeed) {
    SiteClient site(sim.Origin());
    EXPECT_NE(site.Post("/otn/login/checkUser", "_json_att=").body.find("flag\":false"),
              std::string::npos);
    EXPECT_EQ(Between(site.Post("/otn/queryOrder/queryMyOrderNoComplete", "_json_att=").body,
                      "messages\":[\"", "\""),
              "用户未登录");

    // The login page, the picture, the captcha check and the login go in this order, and the login
    // repeats the captcha answer that was just accepted. So the refusal below is due to the
    // password alone.
    site.Get("/otn/login/init");
    site.Get("/otn/passcodeNew/getPassCodeNew?module=login&rand=sjrand&0.1");
    std::string randCode = sim.CaptchaAnswer();
    site.Post("/otn/passcodeNew/checkRandCodeAnsyn", "randCode=" + randCode + "&rand=sjrand");
    auto wrong =
        site.Post("/otn/login/loginAysnSuggest",
                  "loginUserDTO.user_name=demo&userDTO.password=nope&randCode=" + randCode);
    EXPECT_EQ(Between(wrong.body, "messages\":[\"", "\""),
              "密码输入错误。如果输错次数超过4次，用户将被锁定。");
    EXPECT_EQ(wrong.body.find("loginCheck\":\"Y"), std::string::npos);

    // A separate client with its own cookies keeps the failed attempt above out of the good login.
    SiteClient good(sim.Origin());
    LogIn(good);
    EXPECT_NE(good.Post("/otn/login/checkUser", "_json_att=").body.find("flag\":true"),
              std::string::npos);
    // The session ends on the server while the client goes on sending the same cookies, so the
    // change of flag comes from the server's side.
    ASSERT_TRUE(sim.ExpireSession());
    EXPECT_NE(good.Post("/otn/login/checkUser", "_json_att=").body.find("flag\":false"),
              std::string::npos);
}

// The expected texts are runs of neighbouring keys, so they fail when a key is renamed, moved or
// separated from its neighbour, even if the JSON stays equivalent.
TEST_F(SimTest, PassengerListCarriesThePatternKeysInOrder) {
    SiteClient site(sim.Origin());
    LogIn(site);
    Order order(site);
    // The order page opens without a prior Submit and still hands out a token, which is all the
    // passenger list needs.
    order.InitDc();
    ASSERT_EQ(order.token.size(), 32u);
    EXPECT_TRUE(order.leftTicketStr.empty()); // no train was chosen
    auto answer = site.Post("/otn/confirmPassenger/getPassengerDTOs",
                            "_json_att=&REPEAT_SUBMIT_TOKEN=" + order.token);
    EXPECT_NE(
        answer.body.find("\"passenger_name\":\"张三\",\"sex_code\":\"M\",\"sex_name\":\"男\""),
        std::string::npos);
    EXPECT_NE(answer.body.find("\"passenger_id_type_code\":\"1\",\"passenger_id_type_name\":"
                               "\"中国居民身份证\",\"passenger_id_no\":\"110101199001011237\","
                               "\"passenger_type\":\"1\""),
              std::string::npos);
    EXPECT_NE(answer.body.find("\"mobile_no\":\"13800000001\",\"phone_no\":\"\",\"email\":\"\""),
              std::string::npos);
    EXPECT_EQ(answer.body.find("messages\":[\""), std::string::npos);
    // An unknown token gets a message, although the login is valid.
    auto stale =
        site.Post("/otn/confirmPassenger/getPassengerDTOs", "_json_att=&REPEAT_SUBMIT_TOKEN=0123");
    EXPECT_NE(stale.body.find("messages\":[\""), std::string::npos);
}

TEST_F(SimTest, OrderTokensAreCheckedAtEveryStep) {
    json scenario = MinimalScenario();
    // With "latest" a new order page invalidates the token of the one before, which is what the
    // stale token below depends on.
    scenario["tokenPolicy"] = "latest";
    ASSERT_TRUE(sim.LoadScenario(scenario));
    SiteClient site(sim.Origin());
    LogIn(site);
    Order first(site);
    ASSERT_NE(first.Submit("G1").find("status\":true"), std::string::npos);
    first.InitDc();
    EXPECT_FALSE(first.leftTicketStr.empty());
    // the order page gives the train date as yyyyMMdd, as the site does
    const std::string date = first.date;
    // Opens the page a second time, so first.token is now the token of this page. For 2025-03-05
    // the expected text is 20250305.
    EXPECT_EQ(Between(first.InitDc(), "'train_date':'", "',"),
              date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2));
    const std::string stale = first.token;
    // The copy shares the client, so its InitDc opens a newer page in the same session while first
    // keeps the older token.
    Order second = first;
    second.InitDc(); // a newer page: only its token counts now
    ASSERT_NE(stale, second.token);
    first.token = stale;
    EXPECT_EQ(Between(first.Check("O"), "errMsg\":\"", "\""), "页面已过期，请重新提交订单！");
    EXPECT_EQ(first.Queue("O").find("true"), std::string::npos);

    ASSERT_NE(second.Check("O").find("submitStatus\":true"), std::string::npos);
    // the confirmation must repeat the page's values exactly
    Order tampered = second;
    // Only this value differs from second. The refusal leaves the token usable, as the successful
    // confirmation right after it shows.
    tampered.keyCheck = "0000";
    EXPECT_EQ(Between(tampered.Confirm("O"), "errMsg\":\"", "\""),
              "车票信息已过期，请重新查询最新车票信息");
    ASSERT_NE(second.Confirm("O").find("submitStatus\":true"), std::string::npos);
    // A confirmed token is spent, and the answer depends on the step: another confirmation is
    // called a repeated submission, while another check says that the page has expired.
    EXPECT_EQ(Between(second.Confirm("O"), "errMsg\":\"", "\""), "请不要重复提交订单！");
    EXPECT_EQ(Between(second.Check("O"), "errMsg\":\"", "\""), "页面已过期，请重新提交订单！");
}

// The refusals all use one token, and the good check at the end succeeds with it, so a refused
// check does not spend the page.
TEST_F(SimTest, PassengerAndSeatAreCheckedAgainstTheAccountAndTrain) {
    SiteClient site(sim.Origin());
    LogIn(site);
    Order order(site);
    ASSERT_NE(order.Submit("G1").find("status\":true"), std::string::npos);
    order.InitDc();
    EXPECT_EQ(Between(order.Check("1"), "errMsg\":\"", "\""), "该车次没有所选席别！"); // 硬座
    // The passenger is not a student, so ticket type "3" is refused although the seat class
    // exists.
    EXPECT_EQ(Between(order.Check("O", "3"), "errMsg\":\"", "\""), "学生票的乘车人必须为学生！");
    // Written by hand because the name and the document number must not belong together: the
    // number is in the account, but under another name. This shows that the number alone is not
    // enough.
    std::string body =
        "cancel_flag=2&passengerTicketStr=" + Enc(std::string("O,0,1,李四,1,") + kIdNo + ",,N") +
        "&oldPassengerStr=" + Enc(std::string("李四,1,") + kIdNo + ",1") +
        "_&tour_flag=dc&REPEAT_SUBMIT_TOKEN=" + order.token;
    EXPECT_NE(
        site.Post("/otn/confirmPassenger/checkOrderInfo", body).body.find("submitStatus\":false"),
        std::string::npos);
    EXPECT_NE(order.Check("O").find("submitStatus\":true"), std::string::npos);
}

TEST_F(SimTest, PlacedOrderTakesTheSeatAndCancelGivesItBack) {
    json scenario = MinimalScenario();
    // One seat in class M makes its taking and its return visible as 1, 0 and 1 again; class O
    // starts sold out.
    scenario["trains"][0]["seats"] = {{"M", 1}, {"O", 0}};
    scenario["payMinutes"] = 45;
    // Two polls are needed: the first still answers null and the second brings the order id.
    scenario["queuePolls"] = 2;
    ASSERT_TRUE(sim.LoadScenario(scenario));
    SiteClient site(sim.Origin());
    LogIn(site);
    const std::string date = Today(1);

    Order order(site);
    ASSERT_NE(order.Submit("G1").find("status\":true"), std::string::npos);
    order.InitDc();
    ASSERT_NE(order.Check("M").find("submitStatus\":true"), std::string::npos);
    // The count for M ends at the closing quote, but the one for O is followed by a comma and the
    // standing tickets, so the two cuts end at different characters.
    EXPECT_EQ(Between(order.Queue("M"), "ticket\":\"", "\""), "1");
    EXPECT_EQ(Between(order.Queue("O"), "ticket\":\"", ","), "0"); // standing part follows
    // Taken just before the confirmation, the moment from which the payment time is reckoned.
    auto before = std::chrono::system_clock::now();
    ASSERT_NE(order.Confirm("M").find("submitStatus\":true"), std::string::npos);
    // The seat is gone as soon as the order is confirmed, before the first queue poll.
    EXPECT_EQ(sim.Seats("G1", date)["seats"]["M"], 0);
    EXPECT_NE(order.Wait().find("orderId\":null"), std::string::npos); // first poll: queued
    order.Wait();
    ASSERT_FALSE(order.orderId.empty());
    EXPECT_NE(order.Result().find("submitStatus\":true"), std::string::npos);

    auto unfinished = site.Post("/otn/queryOrder/queryMyOrderNoComplete", "_json_att=").body;
    EXPECT_NE(unfinished.find("orderDBList"), std::string::npos);
    EXPECT_EQ(Between(unfinished, "sequence_no\":\"", "\","), order.orderId);
    EXPECT_EQ(Between(unfinished, "seat_type_name\":\"", "\","), "一等座");
    EXPECT_EQ(Between(unfinished, "train_no\":\"", "\"}"), "24000000G10C");
    EXPECT_EQ(Between(unfinished, "ticket_totalnum\":", ","), "1");
    // lose_time is payMinutes after the order, on the site's clock (China time)
    std::time_t lose =
        std::chrono::system_clock::to_time_t(before + std::chrono::minutes(45)) + 8 * 3600;
    std::tm tm{};
    // Eight hours were added beforehand, so breaking the time down as UTC gives China's wall clock
    // whatever time zone the test machine has.
    gmtime_r(&lose, &tm);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M", &tm);
    // Sixteen characters reach up to the minute, as in "2025-03-05 14:30"; the seconds are left
    // out because the server reads its clock a little later than the test.
    EXPECT_EQ(Between(unfinished, "lose_time\":\"", "\",").substr(0, 16), expected);

    // the last seat is gone: a second order is refused at the confirmation
    Order second(site);
    // A sold-out class does not stop the submit or the check. The queue count shows 0, and only
    // the confirmation refuses.
    ASSERT_NE(second.Submit("G1").find("status\":true"), std::string::npos);
    second.InitDc();
    ASSERT_NE(second.Check("M").find("submitStatus\":true"), std::string::npos);
    EXPECT_EQ(Between(second.Queue("M"), "ticket\":\"", "\""), "0");
    EXPECT_EQ(Between(second.Confirm("M"), "errMsg\":\"", "\""), "余票不足！");

    auto cancel = site.Post("/otn/queryOrder/cancelNoCompleteMyOrder",
                            "sequence_no=" + order.orderId + "&cancel_flag=cancel_order");
    EXPECT_NE(cancel.body.find("status\":true"), std::string::npos);
    // Cancelling puts the seat back at once, and the order leaves the unfinished list.
    EXPECT_EQ(sim.Seats("G1", date)["seats"]["M"], 1);
    EXPECT_EQ(
        site.Post("/otn/queryOrder/queryMyOrderNoComplete", "_json_att=").body.find("orderDBList"),
        std::string::npos);
    // The same order cannot be cancelled twice, so its seat is not returned a second time.
    auto again = site.Post("/otn/queryOrder/cancelNoCompleteMyOrder",
                           "sequence_no=" + order.orderId + "&cancel_flag=cancel_order");
    EXPECT_EQ(again.body.find("status\":true"), std::string::npos);

    // The order was made today for a train that leaves tomorrow. Finding it in a range of today
    // only shows that this query goes by the order date, not the travel date.
    auto history =
        site.Post("/otn/queryOrder/queryMyOrder",
                  "come_from_flag=my_order&pageIndex=0&pageSize=8&query_where=H"
                  "&queryStartDate=" +
                      Today() + "&queryEndDate=" + Today() + "&queryType=1&sequeue_train_name=");
    EXPECT_EQ(Between(history.body, "sequence_no\":\"", "\","), order.orderId);
    EXPECT_EQ(Between(history.body, "ticket_status_name\":\"", "\","), "已取消");
    // A range that ends yesterday must leave the order out.
    auto other = site.Post("/otn/queryOrder/queryMyOrder",
                           "come_from_flag=my_order&pageIndex=0&pageSize=8&query_where=H"
                           "&queryStartDate=" +
                               Today(-30) + "&queryEndDate=" + Today(-1) +
                               "&queryType=1&sequeue_train_name=");
    EXPECT_EQ(other.body.find("sequence_no"), std::string::npos);
}

TEST_F(SimTest, AFamilyOrdersTogetherAndSeatWishesAreCheckedByTrainAndClass) {
    json scenario = MinimalScenario();
    scenario["accounts"][0]["passengers"].push_back(
        {{"passenger_name", "李四"}, {"passenger_id_no", "110101199202022222"}});
    scenario["accounts"][0]["passengers"].push_back(
        {{"passenger_name", "王五"}, {"passenger_id_no", "110101199303033333"}});
    // Replaces the trains of the minimal scenario. All cases below draw on these counts: the two O
    // seats are kept for the party of three, and the other classes have enough for the orders that
    // succeed.
    scenario["trains"] = json::parse(R"([
        {"code": "G1", "from": "VNP", "to": "AOH", "seats": {"9": 2, "M": 10, "O": 2}},
        {"code": "K1", "from": "VNP", "to": "AOH", "seats": {"4": 6, "3": 9, "1": 9}}])");
    // Orders leave the queue at once, so the cases below never call Wait.
    scenario["queueMs"] = 0;
    ASSERT_TRUE(sim.LoadScenario(scenario));
    SiteClient site(sim.Origin());
    LogIn(site);
    const std::pair<std::string, std::string> zhang{kName, kIdNo};
    const std::pair<std::string, std::string> li{"李四", "110101199202022222"};
    const std::pair<std::string, std::string> wang{"王五", "110101199303033333"};

    // When refusal is empty, seatNames needs one entry for each passenger, since the loop below
    // reads it by passenger index. For refused cases it stays empty.
    struct Case {
        const char* what;
        std::string train, seat;
        std::vector<std::pair<std::string, std::string>> party;
        std::string chooseSeats, seatDetailType;
        std::string refusal;                // expected errMsg; empty: the order is placed
        std::vector<std::string> seatNames; // substrings of each ticket's seat, in order
    };
    // The first case must place its order: the checks after the loop read sim.Orders().front() and
    // expect its two passengers.
    const std::vector<Case> cases = {
        {"two by the window", "G1", "M", {zhang, li}, "1A1F", "000", "", {"A号", "F号"}},
        {"no letter E", "G1", "M", {zhang}, "1E", "000", "选座信息有误，请重新选座！", {}},
        {"first class has no B", "G1", "M", {zhang}, "1B", "000", "选座信息有误，请重新选座！", {}},
        {"more tokens than passengers",
         "G1",
         "M",
         {zhang},
         "1A1F",
         "000",
         "选座信息有误，请重新选座！",
         {}},
        {"row three", "G1", "M", {zhang}, "3A", "000", "选座信息有误，请重新选座！", {}},
        {"one token twice",
         "G1",
         "M",
         {zhang, li},
         "1A1A",
         "000",
         "选座信息有误，请重新选座！",
         {}},
        {"hard seats take no letter",
         "K1",
         "1",
         {zhang},
         "1A",
         "000",
         "您选择的席别不支持选座！",
         {}},
        {"seats take no berth", "G1", "M", {zhang}, "", "100", "您选择的席别不支持选铺！", {}},
        {"middle and upper of a hard sleeper",
         "K1",
         "3",
         {zhang, li},
         "",
         "011",
         "",
         {"中铺", "上铺"}},
        {"soft sleepers have no middle berth",
         "K1",
         "4",
         {zhang},
         "",
         "010",
         "您选择的席别不支持选铺！",
         {}},
        {"not three digits", "K1", "3", {zhang}, "", "1x0", "铺位信息有误，请重新选择！", {}},
        {"more berths than passengers",
         "K1",
         "3",
         {zhang},
         "",
         "200",
         "铺位信息有误，请重新选择！",
         {}},
        {"three passengers, two seats left",
         "G1",
         "O",
         {zhang, li, wang},
         "",
         "000",
         "余票不足！",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Order order(site);
        order.party = c.party;
        order.chooseSeats = c.chooseSeats;
        order.seatDetailType = c.seatDetailType;
        ASSERT_NE(order.Submit(c.train).find("status\":true"), std::string::npos);
        order.InitDc();
        const std::string check = order.Check(c.seat);
        ASSERT_NE(check.find("submitStatus\":true"), std::string::npos) << check;
        // Only the G1 train offers seat letters here; K1 has sleepers and hard seats.
        const bool letters = c.train == "G1";
        EXPECT_NE(check.find(letters ? "\"canChooseSeats\":\"Y\"" : "\"canChooseSeats\":\"N\""),
                  std::string::npos);
        // Berths can be chosen in classes 3 and 4, but the middle one only in class 3, as the next
        // check shows. That is why "010" is refused for class 4.
        EXPECT_NE(check.find(c.seat == "3" || c.seat == "4" ? "\"canChooseBeds\":\"Y\""
                                                            : "\"canChooseBeds\":\"N\""),
                  std::string::npos);
        EXPECT_NE(
            check.find(c.seat == "3" ? "\"isCanChooseMid\":\"Y\"" : "\"isCanChooseMid\":\"N\""),
            std::string::npos);
        // The queue count answers even when the party is larger than the number of seats left; the
        // shortage is reported by the confirmation.
        ASSERT_NE(order.Queue(c.seat, c.train).find("true"), std::string::npos);
        const std::string confirm = order.Confirm(c.seat);
        if (!c.refusal.empty()) {
            EXPECT_EQ(Between(confirm, "errMsg\":\"", "\""), c.refusal);
            continue;
        }
        ASSERT_NE(confirm.find("submitStatus\":true"), std::string::npos) << confirm;
        // The order just confirmed is the last in the list, after those of earlier cases.
        const json placed = sim.Orders().back();
        ASSERT_EQ(placed["passengers"].size(), c.party.size());
        for (std::size_t i = 0; i < c.party.size(); ++i) {
            EXPECT_EQ(placed["passengers"][i], c.party[i].first);
            EXPECT_NE(placed["seatNames"][i].get<std::string>().find(c.seatNames[i]),
                      std::string::npos)
                << placed["seatNames"][i];
        }
    }
    // The seats of the first order sit in one row; the unfinished-order page lists every ticket
    // (orders leave the queue at once in this scenario).
    const json first = sim.Orders().front();
    // Compares the first two bytes of the two seat names, which must agree when both seats are in
    // one row.
    EXPECT_EQ(first["seatNames"][0].get<std::string>().substr(0, 2),
              first["seatNames"][1].get<std::string>().substr(0, 2));
    const std::string unfinished =
        site.Post("/otn/queryOrder/queryMyOrderNoComplete", "_json_att=").body;
    // Only the first order's party is looked for: two tickets, with both names in the order in
    // which they were sent.
    EXPECT_NE(unfinished.find("\"ticket_totalnum\":2"), std::string::npos) << unfinished;
    EXPECT_NE(unfinished.find("\"passenger_name\":\"李四\""), std::string::npos);
    EXPECT_NE(unfinished.find("\"array_passser_name_page\":[\"张三\",\"李四\"]"),
              std::string::npos);
}

// The six entries are all the same passenger, yet the answer is about the number of passengers. So
// the size of the party is checked before duplicates are.
TEST_F(SimTest, ADuplicateOrForeignPassengerInAFamilyIsRefused) {
    SiteClient site(sim.Origin());
    LogIn(site);
    for (const auto& [what, party, refusal] :
         std::vector<std::tuple<const char*, std::vector<std::pair<std::string, std::string>>,
                                std::string>>{
             {"twice", {{kName, kIdNo}, {kName, kIdNo}}, "乘车人张三重复，请重新选择！"},
             {"a stranger",
              {{kName, kIdNo}, {"赵六", "110101199404044444"}},
              "乘车人赵六不在您的常用联系人中！"},
             {"six", std::vector<std::pair<std::string, std::string>>(6, {kName, kIdNo}),
              "乘客信息有误，请重新输入！"}}) {
        SCOPED_TRACE(what);
        Order order(site);
        order.party = party;
        ASSERT_NE(order.Submit("G1").find("status\":true"), std::string::npos);
        order.InitDc();
        EXPECT_EQ(Between(order.Check("O"), "errMsg\":\"", "\""), refusal);
    }
}

TEST_F(SimTest, SeatsAreReleasedAfterTheSetNumberOfQueries) {
    json scenario = MinimalScenario();
    scenario["trains"][0]["seats"] = {{"M", 0}, {"O", 0}};
    // Five O seats appear after three queries. The query that reaches the count still shows none,
    // so the fourth is the first to see them.
    scenario["trains"][0]["releases"] = {{{"afterQueries", 3}, {"seats", {{"O", 5}}}}};
    ASSERT_TRUE(sim.LoadScenario(scenario));
    SiteClient site(sim.Origin());
    // No login is made: ticket queries work without a session.
    Order order(site);
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        auto fields = order.Entry(order.QueryBody(), "G1");
        // Field 31 is read next, so the entry needs at least 32 fields. The assertion stops the
        // test before an index past the end.
        ASSERT_GT(fields.size(), 31u);
        seen.push_back(fields[30] + "/" + fields[31]);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"无/无", "无/无", "无/无", "5/无", "5/无"}));
    // another date of the same train keeps its own count
    order.date = Today(2);
    // This is the first query for the new date, so it shows no seats although the other date has
    // already had its release.
    EXPECT_EQ(order.Entry(order.QueryBody(), "G1")[30], "无");
    // and the control API releases on demand
    ASSERT_TRUE(sim.Release({{"train", "G1"}, {"date", Today(2)}, {"seats", {{"M", 30}}}}));
    // A count of 30 is shown as a word, while small counts such as 5 appear as digits.
    EXPECT_EQ(order.Entry(order.QueryBody(), "G1")[31], "有");
}

TEST_F(SimTest, ReleasesAtATimeAndTheDemoGrabTrain) {
    json scenario = MinimalScenario();
    scenario["trains"][0]["seats"] = {{"M", 0}, {"O", 0}};
    scenario["trains"][0]["releases"] = {{{"afterMs", 300}, {"seats", {{"M", 2}}}}};
    ASSERT_TRUE(sim.LoadScenario(scenario));
    SiteClient site(sim.Origin());
    Order order(site);
    EXPECT_EQ(order.Entry(order.QueryBody(), "G1")[31], "无");
    // The loop below queries without a pause until the 300 ms have passed; the five seconds only
    // keep it from running forever if the release never comes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string firstClass;
    while (firstClass != "2" && std::chrono::steady_clock::now() < deadline)
        firstClass = order.Entry(order.QueryBody(), "G1")[31];
    EXPECT_EQ(firstClass, "2");

    // the demo's G101 shows seats from its fourth query of a date on
    ASSERT_TRUE(sim.LoadDemo());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(order.Entry(order.QueryBody(), "G101")[30], "无");
    EXPECT_EQ(order.Entry(order.QueryBody(), "G101")[30], "5");
}

TEST_F(SimTest, UnpaidOrderPastItsDeadlineGivesTheSeatBack) {
    json scenario = MinimalScenario();
    scenario["trains"][0]["seats"] = {{"M", 1}};
    // The payment time ends as soon as the order is made, so no waiting is needed.
    scenario["payMinutes"] = 0;
    ASSERT_TRUE(sim.LoadScenario(scenario));
    SiteClient site(sim.Origin());
    LogIn(site);
    Order order(site);
    // Placing still succeeds and gives an id; the expiry shows only in the state of the order
    // afterwards.
    ASSERT_FALSE(order.Place("M").empty());
    EXPECT_EQ(
        site.Post("/otn/queryOrder/queryMyOrderNoComplete", "_json_att=").body.find("orderDBList"),
        std::string::npos);
    EXPECT_EQ(sim.Seats("G1", order.date)["seats"]["M"], 1);
    // An expired order is kept in the simulator's list under its new status, although the site's
    // unfinished list no longer shows it.
    json orders = sim.Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["status"], "expired");
}

TEST_F(SimTest, QueryRefusesDatesOutsideThePresaleWindowAndStudentsOutOfTerm) {
    json scenario = MinimalScenario();
    // With five days the window includes its last day: Today(5) is answered, while Today(6) and
    // yesterday are refused.
    scenario["presaleDays"] = 5;
    // February has no 30th, so no date falls into this period. json::array must be spelled out,
    // because nlohmann would read a braced list of two-string pairs as an object.
    scenario["studentPeriods"] = json::array({json::array({"02-30", "02-30"})}); // never
    ASSERT_TRUE(sim.LoadScenario(scenario));
    SiteClient site(sim.Origin());
    Order order(site);
    order.date = Today(6);
    EXPECT_NE(order.QueryBody().find("messages\":[\""), std::string::npos);
    EXPECT_NE(order.QueryBody().find("messages\":[\"选择的查询日期不在预售日期范围内\"]"),
              std::string::npos);
    order.date = Today(-1);
    EXPECT_NE(order.QueryBody().find("messages\":[\""), std::string::npos);
    order.date = Today(5);
    EXPECT_FALSE(order.Entry(order.QueryBody(), "G1").empty());
    // The date is still Today(5), inside the window, so the refusal comes from the student rule
    // and not from the date.
    EXPECT_NE(order.QueryBody("0X00").find("学生票"), std::string::npos);
}

// Each fault is set for two requests. Both must show it, a request to another path between them
// must not use it up, and the third must get the normal answer.
TEST_F(SimTest, InjectedFaultsHitOnlyTheirPathAndCount) {
    SiteClient site(sim.Origin());
    const std::string path = "/otn/login/checkUser";
    struct Case {
        const char* what;
        json fault;
        std::function<void(const SiteClient::Answer&)> expect;
    };
    const std::vector<Case> cases = {
        {"status", {{"status", 500}}, [](const auto& a) { EXPECT_EQ(a.status, 500); }},
        {"refusal",
         {{"refusal", "系统繁忙，请稍后重试！"}},
         [](const auto& a) {
             EXPECT_EQ(Between(a.body, "messages\":[\"", "\""), "系统繁忙，请稍后重试！");
         }},
        {"garbage",
         {{"garbage", true}},
         [](const auto& a) {
             EXPECT_EQ(a.status, 200);
             // With exceptions turned off, a discarded value is how nlohmann reports text that is
             // not JSON.
             EXPECT_TRUE(json::parse(a.body, nullptr, false).is_discarded());
         }},
        {"truncate",
         {{"truncate", true}},
         [](const auto& a) {
             EXPECT_EQ(a.status, 200);
             EXPECT_EQ(a.body.find("flag"), std::string::npos);
             EXPECT_LT(a.body.size(), 80u);
         }},
        {"drop", {{"drop", true}}, [](const auto& a) { EXPECT_EQ(a.status, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json fault = c.fault;
        fault["path"] = path;
        fault["count"] = 2;
        ASSERT_TRUE(sim.InjectFault(fault));
        SiteClient fresh(sim.Origin()); // a dropped connection is not reused
        c.expect(fresh.Post(path, "_json_att="));
        EXPECT_NE(fresh.Post("/otn/login/init", "").status, 0); // other paths are untouched
        SiteClient again(sim.Origin());
        c.expect(again.Post(path, "_json_att="));
        SiteClient after(sim.Origin());
        // No login was made, so flag":false is the normal answer of this path and shows that the
        // fault is used up.
        EXPECT_NE(after.Post(path, "_json_att=").body.find("flag\":false"), std::string::npos);
    }
}

TEST_F(SimTest, DelayedPathDoesNotHoldUpOthers) {
    ASSERT_TRUE(sim.InjectFault({{"path", "/otn/login/checkUser"}, {"delayMs", 1500}}));
    auto start = std::chrono::steady_clock::now();
    // launch::async makes the request start at once on its own thread. A deferred call would not
    // run before get(), and the wait below would time out.
    auto slow = std::async(std::launch::async, [&] {
        SiteClient site(sim.Origin());
        return site.Post("/otn/login/checkUser", "_json_att=");
    });
    // Waits until the simulator has received the slow request, so the next one really arrives
    // during the delay.
    ASSERT_TRUE(sim.WaitForRequests("/otn/login/checkUser", 1, 5000));
    SiteClient other(sim.Origin());
    EXPECT_NE(other.Get("/otn/leftTicket/init").status, 0);
    // The other answer is already here while the slow one is still pending, so the delay held up
    // only its own request.
    EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    auto answer = slow.get();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_NE(answer.body.find("flag\":false"), std::string::npos);
}

TEST_F(SimTest, RandomFaultsHitTheirShareOfTheirPathsAndAreCounted) {
    const std::string path = "/otn/login/checkUser";
    // The normal answer, fetched before the random mode is turned on. The loop compares every
    // later answer with it.
    const std::string full = SiteClient(sim.Origin()).Post(path, "_json_att=").body;
    ASSERT_NE(full.find("flag\":false"), std::string::npos);
    // Probability 1 means that every request to the path gets a fault, so an untouched answer can
    // only be a delayed one. Ten milliseconds keep 60 requests quick.
    ASSERT_NE(sim.Control("POST", "/sim/fault/random",
                          json{{"probability", 1}, {"delayMs", 10}, {"path", path}}.dump())
                  .find("\"ok\":true"),
              std::string::npos);
    // Every request of the path is hit; what each answer shows tells its kind.
    std::map<std::string, int> seen;
    constexpr int kRequests = 60;
    for (int i = 0; i < kRequests; ++i) {
        SiteClient fresh(sim.Origin()); // a dropped connection is not reused
        const auto a = fresh.Post(path, "_json_att=");
        // The order of these tests matters. A truncated answer is not valid JSON either, so it
        // must be recognised as a shorter beginning of the full text before the garbage test is
        // reached.
        if (a.status == 0)
            ++seen["drop"];
        else if (a.status == 500)
            ++seen["status"];
        else if (a.body == full)
            ++seen["delay"];
        else if (!a.body.empty() && a.body.size() < full.size() && full.starts_with(a.body))
            ++seen["truncate"];
        else if (json::parse(a.body, nullptr, false).is_discarded())
            ++seen["garbage"];
        else
            ADD_FAILURE() << "unexpected answer " << a.status << " " << a.body;
    }
    EXPECT_EQ(SiteClient(sim.Origin()).Post("/otn/login/init", "").status, 200); // not its prefix
    const json listed = json::parse(sim.Control("GET", "/sim/fault"), nullptr, false);
    ASSERT_TRUE(listed.contains("random"));
    int dealt = 0;
    for (const char* kind : {"status", "drop", "garbage", "truncate", "delay"}) {
        SCOPED_TRACE(kind);
        // The simulator keeps its own tally of the faults it dealt, and it must agree with what
        // the client saw for each kind.
        EXPECT_EQ(listed["random"]["dealt"][kind].get<int>(), seen[kind]);
        // With equal shares one kind is missed with a chance of (4/5)^60, about 1.5 in a million,
        // and five kinds make that about 8 in a million.
        EXPECT_GT(seen[kind], 0); // five kinds over 60 requests: all of them, but for 1 in 10^5
        dealt += seen[kind];
    }
    // The five kinds add up to all 60 requests, so none was counted twice or passed without a
    // fault.
    EXPECT_EQ(dealt, kRequests);

    // Probability 0 turns the mode off; a probability outside 0 to 1 is refused.
    ASSERT_NE(sim.Control("POST", "/sim/fault/random", R"({"probability":0})").find("\"ok\":true"),
              std::string::npos);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(SiteClient(sim.Origin()).Post(path, "_json_att=").body, full);
    EXPECT_NE(
        sim.Control("POST", "/sim/fault/random", R"({"probability":1.5})").find("\"ok\":false"),
        std::string::npos);
}

TEST(SimGarbage, IsNeverJsonWhateverTheDraw) {
    // A draw that starts with a digit and a NUL would read as a number; about 1 in 6500 did.
    for (std::uint32_t seed = 0; seed < 50000; ++seed) {
        const std::string bytes = sim::GarbageBytes(512, seed);
        ASSERT_EQ(bytes.size(), 512u);
        ASSERT_TRUE(json::parse(bytes, nullptr, false).is_discarded()) << "seed " << seed;
    }
}

TEST(SimStopTest, StopsAtOnceDespiteADelayAndAnIdleConnection) {
    // Held by pointer and outside the fixture, so the test itself can stop the simulator and time
    // it.
    auto sim = std::make_unique<SimServer>();
    ASSERT_TRUE(sim->Ok());
    SiteClient idle(sim->Origin()); // keeps its keep-alive connection open
    ASSERT_EQ(idle.Get("/otn/leftTicket/init").status, 200);
    ASSERT_TRUE(sim->InjectFault({{"path", "/otn/login/checkUser"}, {"delayMs", 30000}}));
    const std::string origin = sim->Origin();
    // The origin is captured by value because sim is destroyed while this thread is still waiting
    // for its answer.
    auto slow = std::async(std::launch::async, [origin] {
        SiteClient site(origin);
        return site.Post("/otn/login/checkUser", "_json_att=");
    });
    // Without this wait the simulator could stop before the slow request arrived, and the delay
    // would not be tested.
    ASSERT_TRUE(sim->WaitForRequests("/otn/login/checkUser", 1, 5000));
    auto start = std::chrono::steady_clock::now();
    sim.reset(); // SIGTERM; the destructor would kill it after 5 s
    // Three seconds lie below both the 5 s after which the process would be killed and the 30 s
    // delay, so passing means that it stopped by itself without waiting for the request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(slow.get().status, 0); // the delayed request was dropped, not answered
}

TEST_F(SimTest, RequestLogKeepsMethodPathQueryAndBody) {
    // Empties the log first, so that it holds just the two requests made below.
    sim.ClearLog();
    SiteClient site(sim.Origin());
    site.Get("/otn/leftTicket/query?leftTicketDTO.train_date=" + Today(1) +
             "&leftTicketDTO.from_station=VNP&leftTicketDTO.to_station=AOH&purpose_codes=ADULT");
    site.Post("/otn/login/checkUser", "_json_att=");
    json log = sim.RequestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["path"], "/otn/leftTicket/query");
    // The query is kept as it was sent, without the leading "?".
    EXPECT_EQ(log[0]["query"], "leftTicketDTO.train_date=" + Today(1) +
                                   "&leftTicketDTO.from_station=VNP&leftTicketDTO.to_station=AOH"
                                   "&purpose_codes=ADULT");
    EXPECT_EQ(log[1]["body"], "_json_att=");
    // Both requests may fall into the same millisecond, so equal times are allowed.
    EXPECT_LE(log[0]["timeMs"].get<std::int64_t>(), log[1]["timeMs"].get<std::int64_t>());
    // The argument selects by the beginning of the path: "/otn/login" finds the request to
    // /otn/login/checkUser and leaves out the ticket query.
    EXPECT_EQ(sim.RequestLog("/otn/login").size(), 1u);
    sim.ClearLog();
    EXPECT_TRUE(sim.RequestLog().empty());
}

TEST_F(SimTest, SmsGatewayChecksAccountAndDigest) {
    SiteClient gateway(sim.Origin());
    const std::string digest = "40f4a46d9005d13d5ff4113de0b5cab2"; // MD5 of smsdemo123
    // As long as a real digest, so it is refused for its value and not for its length.
    const std::string wrong(32, '0');
    struct Case {
        std::string query, code;
    };
    // The refused cases each break one field: "30" is a wrong digest, "40" an unknown user and
    // "51" an empty mobile number. "0" means that the message was accepted.
    const std::vector<Case> cases = {
        {"u=smsdemo&p=" + wrong + "&m=13800000001&c=%61", "30"},
        {"u=nobody&p=" + digest + "&m=13800000001&c=%61", "40"},
        {"u=smsdemo&p=" + digest + "&m=&c=%61", "51"},
        {"u=smsdemo&p=" + digest + "&m=13800000001&c=%E9%AA%8C%E8%AF%81%E7%A0%81%31%32", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gateway.Get("/sms?" + c.query).body, c.code) << c.query;
    json inbox = sim.SmsInbox();
    // Only the accepted message reaches the inbox; the three refused ones leave nothing there.
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0]["mobile"], "13800000001");
    // The content is stored decoded: the escapes are UTF-8 bytes, and %31%32 becomes "12".
    EXPECT_EQ(inbox[0]["content"], "验证码12");
}

TEST(SimHttpsTest, ServesTlsWithTheWrittenCertificate) {
    SimServer sim({"--https"});
    ASSERT_TRUE(sim.Ok());
    // rfind with position 0 matches only at the start, so this is a prefix test; the port that
    // follows may be any.
    EXPECT_EQ(sim.Origin().rfind("https://127.0.0.1:", 0), 0u);
    ASSERT_TRUE(std::filesystem::exists(sim.CertPath()));
    // A whole login runs over TLS here, so more than the handshake is covered.
    EXPECT_FALSE(LoginCookies(sim).empty());
}

} // namespace
} // namespace ta::test
