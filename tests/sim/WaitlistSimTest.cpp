// 候补 on the practice site over real HTTP: the 2024 browser's sequence to the reserve number,
// its refusals, the account's 候补 orders, and the control calls that prepay, honour or expire.
#include "SimServer.h"
#include "SiteClient.h"
#include "WaitlistBrowser.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace ta::test {
namespace {

using nlohmann::json;

const std::string kInit = "/otn/leftTicket/init";
const std::string kToPay = "/otn/view/lineUp_toPay.html";

// G1 tomorrow with 二等座 sold out; a second passenger for the passenger limits.
json WaitlistScenario() {
    json s = MinimalScenario();
    s["today"] = true;
    s["trains"][0]["seats"] = {{"9", 2}, {"M", 10}, {"O", 0}, {"W", 0}};
    s["accounts"][0]["passengers"].push_back({{"passenger_name", "李四"},
                                              {"passenger_id_no", "110101199202023456"},
                                              {"passenger_type", "1"},
                                              {"mobile_no", "13800000002"}});
    s["waitlistQueuePolls"] = 2;
    s["waitlistMostPassengers"] = 1;
    return s;
}

// The browser's 候补 of one train and seat, step by step.
struct Waitlist {
    explicit Waitlist(WaitlistBrowser& browser) : b(browser) {}
    WaitlistBrowser& b;
    std::string date = Today(1), seat = "O", secret, passengerInfo;
    std::vector<std::string> people; // passengerInfo entries of the account's passengers

    std::string SecretList() const {
        return "secretList=" + UriComponent(secret + "#" + seat + "|") + "&_json_att=";
    }
    json Face() {
        secret = b.Row(date, "G1").at(0);
        return b.Post("/otn/afterNate/chechFace", SecretList(), kInit);
    }
    json Submit() {
        b.Post("/otn/login/checkUser", "_json_att=", kInit);
        return b.Post("/otn/afterNate/submitOrderRequest", SecretList(), kInit);
    }
    json Init() {
        b.Open(kToPay, kInit);
        b.Post("/otn/login/conf", "", kToPay);
        const json list = b.Post("/otn/confirmPassenger/getPassengerDTOs", "", kToPay);
        people.clear();
        for (const json& p : list["data"]["normal_passengers"])
            people.push_back("1#" + p["passenger_name"].get<std::string>() + "#1#" +
                             p["passenger_id_no"].get<std::string>() + "#" +
                             p["allEncStr"].get<std::string>() + "#0;");
        passengerInfo = people.empty() ? "" : people.front();
        return b.Post("/otn/afterNate/passengerInitApi", "", kToPay);
    }
    std::string ConfirmBody(const std::string& diff = "360", const std::string& plans = "") const {
        return "passengerInfo=" + UriComponent(passengerInfo) +
               "&jzParam=&hbTrain=&lkParam=&sessionId=&sig=&scene=nc_login&encryptedData="
               "&if_receive_wseat=Y&realize_limit_time_diff=" +
               diff + "&plans=" + UriComponent(plans) +
               "&tmp_train_date=&tmp_train_time=&add_train_flag=N&add_train_seat_type_code=";
    }
    json Confirm(const std::string& body) {
        b.Post("/otn/afterNate/querySuccessRate",
               "plans=&realize_limit_time_diff=&add_train_flag=N&passenger_num=0", kToPay);
        b.Post("/otn/afterNate/getQueueNum", "", kToPay);
        return b.Post("/otn/afterNate/confirmHB", body, kToPay);
    }
    // The whole sequence; the reserve number (empty when a step failed).
    std::string Reserve() {
        if (!Face()["data"].value("face_flag", false) || !Submit()["data"].value("flag", false) ||
            !Init().value("status", false) || !Confirm(ConfirmBody()).value("status", false))
            return {};
        for (int poll = 0; poll < 5; ++poll) {
            const json q = b.Post("/otn/afterNate/queryQueue", "", kToPay);
            if (q["data"].value("status", 0) == 1)
                return q["data"].value("reserve_no", "");
        }
        return {};
    }
};

std::string Message(const json& answer) {
    return answer.contains("messages") && !answer["messages"].empty()
               ? answer["messages"][0].get<std::string>()
               : std::string();
}

json Control(SimServer& sim, const std::string& action, const json& body = json::object()) {
    return json::parse(sim.Control(action == "list" ? "GET" : "POST",
                                   action == "list" ? "/sim/waitlist" : "/sim/waitlist/" + action,
                                   body.dump()));
}

json HbList(WaitlistBrowser& b, const std::string& which) {
    return b.Post("/otn/afterNateOrder/" + which,
                  "page_no=0&query_start_date=" + Today() + "&query_end_date=" + Today(22),
                  "/otn/view/lineUp_order.html");
}

class WaitlistSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok());
        ASSERT_TRUE(sim.LoadScenario(WaitlistScenario()));
        ASSERT_TRUE(browser.LogIn());
    }
    SimServer sim;
    WaitlistBrowser browser{sim};
};

TEST_F(WaitlistSim, TheWholeSequenceGivesAReserveNumberThatIsPrepaidThenHonoured) {
    const std::vector<std::string> row = browser.Row(Today(1), "G1");
    ASSERT_EQ(row.size(), 57u);
    EXPECT_EQ(row[37], "1"); // a class sold out: 候补 taken
    EXPECT_EQ(row[38], "");

    Waitlist hb(browser);
    const json face = hb.Face();
    EXPECT_EQ(face["data"], json::parse(R"({"login_flag":true,"is_show_qrcode":true,
                                            "face_check_code":"12","face_flag":true})"));
    EXPECT_EQ(hb.Submit()["data"], json({{"flag", true}}));
    const json init = hb.Init();
    const json& data = init["data"];
    EXPECT_EQ(data["hbTrainList"][0]["station_train_code"], "G1");
    EXPECT_EQ(data["hbTrainList"][0]["seat_type_code"], "O");
    EXPECT_EQ(data["jzdhDiffSelect"][0], "20");
    EXPECT_EQ(data["jzdhDateE"], Today(1));
    EXPECT_EQ(data["jzdhHourE"], "08:40");
    EXPECT_EQ(data["canChooseWseat"], "Y"); // 二等座 of a train that sells 无座
    const json rate =
        browser.Post("/otn/afterNate/querySuccessRate",
                     "plans=&realize_limit_time_diff=360&add_train_flag=N&passenger_num=1", kToPay);
    EXPECT_EQ(rate["data"]["result"], "55");
    const json queue = browser.Post("/otn/afterNate/getQueueNum", "", kToPay);
    EXPECT_EQ(queue["data"]["queueNum"][0]["queue_info"], "候补人数较少");
    EXPECT_EQ(queue["data"]["queueNum"][0]["train_date"],
              Today(1).substr(0, 4) + Today(1).substr(5, 2) + Today(1).substr(8, 2));
    const json confirmed = browser.Post("/otn/afterNate/confirmHB", hb.ConfirmBody(), kToPay);
    EXPECT_EQ(confirmed["data"]["flag"], true);
    EXPECT_TRUE(confirmed["data"]["trace_id"].get<std::string>().starts_with("C1_Y_"));
    // The queue names the reserve number at the second poll.
    EXPECT_EQ(browser.Post("/otn/afterNate/queryQueue", "", kToPay)["data"]["status"], 0);
    const json named = browser.Post("/otn/afterNate/queryQueue", "", kToPay);
    EXPECT_EQ(named["data"]["status"], 1);
    const std::string reserve = named["data"]["reserve_no"];
    EXPECT_EQ(reserve.size(), 18u);
    for (const json& entry : sim.RequestLog("/otn/"))
        EXPECT_FALSE(entry.contains("refused")) << entry.dump();

    browser.Open("/otn/view/lineUp_payConfirm.html", kToPay);
    const json pay =
        browser.Post("/otn/afterNatePay/payOrderInit", "", "/otn/view/lineUp_payConfirm.html");
    EXPECT_EQ(pay["data"]["order"]["reserve_no"], reserve);
    EXPECT_EQ(pay["data"]["order"]["status_name"], "待支付");
    EXPECT_EQ(pay["data"]["order"]["prepay_amount"], "553.0");
    EXPECT_EQ(pay["data"]["wait_pay_time"], "30");
    EXPECT_EQ(browser.Post("/otn/afterNateOrder/queryQueue", "", kToPay)["data"]["flag"], true);
    EXPECT_TRUE(HbList(browser, "queryUnHonourHOrder")["data"]["list"].empty());

    // Prepaid: 待兑现; honoured: an order of the trip, and the 候补 is processed.
    EXPECT_EQ(Control(sim, "pay")["status"], "待兑现");
    EXPECT_EQ(HbList(browser, "queryUnHonourHOrder")["data"]["list"][0]["reserve_no"], reserve);
    const json honoured = Control(sim, "honour", {{"reserve_no", reserve}});
    ASSERT_EQ(honoured["ok"], true) << honoured.dump();
    const json orders = sim.Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["sequence_no"], honoured["sequence_no"]);
    EXPECT_EQ(orders[0]["train"], "G1");
    EXPECT_EQ(orders[0]["date"], Today(1));
    EXPECT_EQ(orders[0]["seat"], "O");
    EXPECT_EQ(orders[0]["status"], "paid");
    const json processed = HbList(browser, "queryProcessedHOrder")["data"]["list"];
    ASSERT_EQ(processed.size(), 1u);
    EXPECT_EQ(processed[0]["status_name"], "已兑现");
    EXPECT_EQ(processed[0]["sequence_no"], honoured["sequence_no"]);
    EXPECT_TRUE(HbList(browser, "queryUnHonourHOrder")["data"]["list"].empty());
}

// Replaces the first `from` in `text`.
std::string With(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(WaitlistSim, ConfirmHBTakesOnlyThe2024FormAnOfferedDeadlineAndTheAccountsPassengers) {
    Waitlist hb(browser);
    ASSERT_EQ(hb.Face()["data"]["face_flag"], true);
    ASSERT_EQ(hb.Submit()["data"]["flag"], true);
    ASSERT_EQ(hb.Init()["status"], true);
    const std::string info = "passengerInfo=" + UriComponent(hb.passengerInfo);
    const std::string trainNo = browser.Row(Today(1), "G1").at(2);
    struct Case {
        const char* what;
        std::string body, message;
    };
    const std::vector<Case> cases = {
        {"the 2019 form",
         info + "&jzParam=" + UriComponent(Today(1) + "#08#40") +
             "&hbTrain=" + UriComponent(trainNo + ",O#") +
             "&lkParam=&sessionId=&sig=&scene=nc_login&encryptedData="
             "&if_receive_wseat=Y&realize_limit_time_diff=360",
         "参数不正确"},
        {"2019 values in the 2024 fields",
         With(hb.ConfirmBody(), "&hbTrain=&", "&hbTrain=" + UriComponent(trainNo + ",O#") + "&"),
         "参数不正确"},
        {"fields out of order", With(hb.ConfirmBody(), "&sessionId=&sig=", "&sig=&sessionId="),
         "参数不正确"},
        {"a deadline that is no choice", hb.ConfirmBody("30"), "参数不正确"},
        {"a deadline already past", hb.ConfirmBody("11520"),
         "截止兑现时间已超过开车时间前11520分钟！"},
        {"a new train without its dates",
         With(hb.ConfirmBody(), "&add_train_flag=N", "&add_train_flag=Y"), "参数不正确"},
        {"a passenger not the account's",
         With(hb.ConfirmBody(), UriComponent("#0;"), UriComponent("0#0;")),
         "乘车人张三不在您的常用联系人中！"},
        {"the same passenger twice",
         With(hb.ConfirmBody(), info, info + UriComponent(hb.passengerInfo)),
         "乘车人张三重复，请重新选择！"},
        {"more passengers than the site takes",
         With(hb.ConfirmBody(), info,
              "passengerInfo=" + UriComponent(hb.people.at(0) + hb.people.at(1))),
         "候补订单最多1个联系人"},
        {"a plan of a class with tickets",
         hb.ConfirmBody("360", browser.Row(Today(2), "G1").at(0) + ",M#"),
         "该席别尚有余票，请直接购票！"},
        {"a plan of a stale train", hb.ConfirmBody("360", "0123abcd,O#"),
         "车票信息已过期，请重新查询最新车票信息"},
    };
    for (const Case& c : cases) {
        const json answer = hb.Confirm(c.body);
        EXPECT_EQ(answer["status"], false) << c.what;
        EXPECT_EQ(Message(answer), c.message) << c.what;
        const json last = sim.RequestLog("/otn/afterNate/confirmHB").back();
        EXPECT_FALSE(last.value("refused", "").empty()) << c.what;
    }
    // The right form still passes after them, and only once.
    const std::string plan = browser.Row(Today(2), "G1").at(0) + ",O#";
    EXPECT_EQ(hb.Confirm(hb.ConfirmBody("360", plan))["data"]["flag"], true);
    EXPECT_EQ(Message(hb.Confirm(hb.ConfirmBody())), "请不要重复提交候补订单！");
    const json listed = Control(sim, "list")["orders"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["needs"].size(), 2u);
    EXPECT_EQ(listed[0]["needs"][1]["train_date"], Today(2));
    // Honoured by the plan: the order is of that date.
    for (int poll = 0; poll < 2; ++poll)
        browser.Post("/otn/afterNate/queryQueue", "", kToPay);
    ASSERT_EQ(Control(sim, "pay")["ok"], true);
    EXPECT_EQ(Control(sim, "honour", {{"need", 2}})["ok"], false);
    ASSERT_EQ(Control(sim, "honour", {{"need", 1}})["ok"], true);
    ASSERT_EQ(sim.Orders().size(), 1u);
    EXPECT_EQ(sim.Orders()[0]["date"], Today(2));
}

TEST_F(WaitlistSim, EachStepComesInTheBrowsersOrderWithItsHeadersAndEncoding) {
    struct Case {
        const char* what;
        std::function<json(Waitlist&)> step;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"secretList encoded only once",
         [&](Waitlist& hb) {
             hb.secret = browser.Row(hb.date, "G1").at(0);
             return browser.Post("/otn/afterNate/chechFace",
                                 "secretList=" + hb.secret + "#O|&_json_att=", kInit);
         },
         "车票信息已过期，请重新查询最新车票信息"},
        {"chechFace from the wrong page",
         [&](Waitlist& hb) {
             hb.secret = browser.Row(hb.date, "G1").at(0);
             return browser.Post("/otn/afterNate/chechFace", hb.SecretList(), kToPay);
         },
         "系统忙，请稍后重试"},
        {"chechFace without the fetch headers",
         [&](Waitlist& hb) {
             hb.secret = browser.Row(hb.date, "G1").at(0);
             const std::string body = hb.SecretList();
             auto r =
                 browser.Xhr("/otn/afterNate/chechFace", &body, kInit, {{"Sec-Fetch-Mode", ""}});
             return json::parse(r ? r->body : "null");
         },
         "系统忙，请稍后重试"},
        {"submitOrderRequest before chechFace",
         [&](Waitlist& hb) {
             hb.secret = browser.Row(hb.date, "G1").at(0);
             return hb.Submit();
         },
         "系统忙，请稍后重试"},
        {"submitOrderRequest without checkUser",
         [&](Waitlist& hb) {
             hb.Face();
             return browser.Post("/otn/afterNate/submitOrderRequest", hb.SecretList(), kInit);
         },
         "系统忙，请稍后重试"},
        {"passengerInitApi without the passenger list",
         [&](Waitlist& hb) {
             hb.Face();
             hb.Submit();
             browser.Open(kToPay, kInit);
             browser.Post("/otn/login/conf", "", kToPay);
             return browser.Post("/otn/afterNate/passengerInitApi", "", kToPay);
         },
         "系统忙，请稍后重试"},
        {"passengerInitApi without the lineUp_toPay page",
         [&](Waitlist& hb) {
             hb.Face();
             hb.Submit();
             return browser.Post("/otn/afterNate/passengerInitApi", "", kToPay);
         },
         "系统忙，请稍后重试"},
        {"confirmHB before getQueueNum",
         [&](Waitlist& hb) {
             hb.Face();
             hb.Submit();
             hb.Init();
             return browser.Post("/otn/afterNate/confirmHB", hb.ConfirmBody(), kToPay);
         },
         "系统忙，请稍后重试"},
        {"queryQueue before confirmHB",
         [&](Waitlist& hb) {
             hb.Face();
             hb.Submit();
             hb.Init();
             return browser.Post("/otn/afterNate/queryQueue", "", kToPay);
         },
         "系统忙，请稍后重试"},
        {"querySuccessRate with a deadline not offered",
         [&](Waitlist& hb) {
             hb.Face();
             hb.Submit();
             hb.Init();
             return browser.Post(
                 "/otn/afterNate/querySuccessRate",
                 "plans=&realize_limit_time_diff=11520&add_train_flag=N&passenger_num=1", kToPay);
         },
         "参数不正确"},
    };
    for (const Case& c : cases) {
        sim.ClearLog();
        Waitlist hb(browser);
        const json answer = c.step(hb);
        EXPECT_EQ(answer["status"], false) << c.what;
        EXPECT_EQ(Message(answer), c.message) << c.what;
        bool reasoned = false;
        for (const json& entry : sim.RequestLog("/otn/afterNate/"))
            reasoned = reasoned || !entry.value("refused", "").empty();
        EXPECT_TRUE(reasoned) << c.what;
    }
    EXPECT_TRUE(Control(sim, "list")["orders"].empty());
}

TEST(WaitlistSimRules, TheTrainSeatAndTravellerDecideWhetherAWaitlistIsTaken) {
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::string seat, field37, field38;
        json face;           // chechFace's data, or null for a refusal
        std::string message; // the refusal
    };
    const json passed = {{"login_flag", true},
                         {"is_show_qrcode", true},
                         {"face_check_code", "12"},
                         {"face_flag", true}};
    const std::vector<Case> cases = {
        {"sold out", [](json&) {}, "O", "1", "", passed, ""},
        {"closed for 候补", [](json& s) { s["trains"][0]["waitlistClosed"] = json::array({"O"}); },
         "O", "1", "O", nullptr, "该车次席别提交的候补订单较多，可更换车次、席别或稍后重试。"},
        {"a train without 候补", [](json& s) { s["trains"][0]["waitlist"] = false; }, "O", "0", "",
         nullptr, "该车次暂不支持候补！"},
        {"a class with tickets", [](json&) {}, "M", "1", "", nullptr,
         "该席别尚有余票，请直接购票！"},
        {"no identity check",
         [](json& s) {
             s["accounts"][0]["faceFlag"] = false;
             s["accounts"][0]["faceCheckCode"] = "14";
         },
         "O",
         "1",
         "",
         {{"login_flag", true},
          {"is_show_qrcode", true},
          {"face_check_code", "14"},
          {"face_flag", false}},
         ""},
    };
    for (const Case& c : cases) {
        SimServer sim;
        json scenario = WaitlistScenario();
        c.change(scenario);
        ASSERT_TRUE(sim.LoadScenario(scenario)) << c.what;
        WaitlistBrowser browser(sim);
        ASSERT_TRUE(browser.LogIn()) << c.what;
        const std::vector<std::string> row = browser.Row(Today(1), "G1");
        ASSERT_EQ(row.size(), 57u) << c.what;
        EXPECT_EQ(row[37], c.field37) << c.what;
        EXPECT_EQ(row[38], c.field38) << c.what;
        Waitlist hb(browser);
        hb.seat = c.seat;
        const json answer = hb.Face();
        if (c.face.is_null()) {
            EXPECT_EQ(Message(answer), c.message) << c.what;
        } else {
            EXPECT_EQ(answer["data"], c.face) << c.what;
        }
        // Only a check passed with a 候补 seat lets submitOrderRequest through.
        EXPECT_EQ(hb.Submit().value("status", false), c.face == passed) << c.what;
    }
}

TEST_F(WaitlistSim, OneUnpaidWaitlistPerAccountUntilItIsCancelled) {
    Waitlist first(browser);
    const std::string reserve = first.Reserve();
    ASSERT_FALSE(reserve.empty());
    Waitlist second(browser);
    second.date = Today(2);
    const json refused = second.Face();
    EXPECT_EQ(refused["status"], false);
    EXPECT_TRUE(Message(refused).starts_with("目前您已有待支付的候补订单")) << refused.dump();

    const std::string page = "/otn/view/lineUp_order.html";
    const json wrong =
        browser.Post("/otn/afterNateOrder/cancelWaitingHOrder", "reserve_no=EH0", page);
    EXPECT_EQ(wrong["data"]["flag"], false);
    const json cancelled =
        browser.Post("/otn/afterNateOrder/cancelWaitingHOrder", "reserve_no=" + reserve, page);
    EXPECT_EQ(cancelled["data"]["flag"], true);
    EXPECT_FALSE(cancelled["data"].value("msg", "").empty());
    EXPECT_EQ(HbList(browser, "queryProcessedHOrder")["data"]["list"][0]["status_name"], "已取消");
    EXPECT_EQ(browser.Post("/otn/afterNateOrder/queryQueue", "", page)["data"]["flag"], false);
    EXPECT_FALSE(second.Reserve().empty());
}

TEST_F(WaitlistSim, APrepaidWaitlistExpiresOnCommandAndCannotBeHonouredThen) {
    Waitlist hb(browser);
    const std::string reserve = hb.Reserve();
    ASSERT_FALSE(reserve.empty());
    EXPECT_EQ(Control(sim, "honour")["ok"], false); // not prepaid yet
    EXPECT_EQ(Control(sim, "pay", {{"reserve_no", reserve}})["ok"], true);
    EXPECT_EQ(Control(sim, "expire")["status"], "已失效");
    EXPECT_EQ(Control(sim, "honour")["ok"], false);
    EXPECT_EQ(HbList(browser, "queryProcessedHOrder")["data"]["list"][0]["status_name"], "已失效");
    EXPECT_TRUE(sim.Orders().empty());
}

TEST_F(WaitlistSim, APrepaidWaitlistLapsesAtItsDeadlineOnTheSitesClock) {
    Waitlist hb(browser);
    ASSERT_FALSE(hb.Reserve().empty()); // G1 tomorrow 09:00, deadline 360 minutes before
    EXPECT_EQ(Control(sim, "pay")["status"], "待兑现");
    const json listed = Control(sim, "list")["orders"][0];
    EXPECT_EQ(listed["realize_limit_time"], Today(1) + " 03:00:00");
    std::tm deadline{};
    strptime((Today(1) + " 03:00:00").c_str(), "%Y-%m-%d %H:%M:%S", &deadline);
    const std::int64_t deadlineMs =
        (static_cast<std::int64_t>(timegm(&deadline)) - 8 * 3600) * 1000;
    const std::int64_t skew = deadlineMs - sim.SiteNowMs(); // the skew is 0 until now
    ASSERT_TRUE(sim.SetClockSkew(skew - 60 * 1000));
    EXPECT_EQ(Control(sim, "list")["orders"][0]["status_name"], "待兑现");
    ASSERT_TRUE(sim.SetClockSkew(skew + 1000));
    EXPECT_EQ(Control(sim, "list")["orders"][0]["status_name"], "已失效");
}

TEST(WaitlistSimRules, AnUnpaidWaitlistLapsesWhenItsPrepaymentTimeIsOverOnTheSitesClock) {
    SimServer sim;
    json scenario = WaitlistScenario();
    scenario["waitlistPrepayMinutes"] = 1;
    ASSERT_TRUE(sim.LoadScenario(scenario));
    WaitlistBrowser browser(sim);
    ASSERT_TRUE(browser.LogIn());
    Waitlist hb(browser);
    ASSERT_FALSE(hb.Reserve().empty());
    ASSERT_TRUE(sim.SetClockSkew(50 * 1000));
    EXPECT_EQ(Control(sim, "list")["orders"][0]["status_name"], "待支付");
    ASSERT_TRUE(sim.SetClockSkew(61 * 1000));
    EXPECT_EQ(Control(sim, "list")["orders"][0]["status_name"], "已失效");
    EXPECT_EQ(Control(sim, "pay")["ok"], false);
    // the account may submit again
    Waitlist next(browser);
    next.date = Today(2);
    EXPECT_EQ(next.Face()["data"]["face_flag"], true);
}

TEST(WaitlistSimRules, ASessionOfThe2018LoginHasNoWaitlist) {
    SimServer sim;
    ASSERT_TRUE(sim.LoadScenario(WaitlistScenario()));
    SiteClient site(sim.Origin());
    const std::string cookies = LoginCookies(sim);
    ASSERT_FALSE(cookies.empty());
    site.SetCookies(cookies);
    const json face =
        json::parse(site.Post("/otn/afterNate/chechFace", "secretList=ab%23O%7C&_json_att=").body);
    EXPECT_EQ(face["data"]["login_flag"], false);
    const json init = json::parse(site.Post("/otn/afterNate/passengerInitApi", "").body);
    EXPECT_EQ(Message(init), "用户未登录");
}

TEST(WaitlistSimRules, ALoginTheSiteDoesNotTakeForTheWaitlistAnswersLoginFlagFalseUntilANewLogin) {
    SimServer sim;
    json scenario = WaitlistScenario();
    scenario["accounts"][0]["waitlistLoginLapses"] = 1;
    ASSERT_TRUE(sim.LoadScenario(scenario));
    WaitlistBrowser first(sim);
    ASSERT_TRUE(first.LogIn());
    Waitlist lapsed(first);
    EXPECT_EQ(lapsed.Face()["data"]["login_flag"], false);
    // login/conf still says logged in, as on the site
    EXPECT_EQ(first.Post("/otn/login/conf", "", kInit)["data"]["is_login"], "Y");

    WaitlistBrowser again(sim);
    ASSERT_TRUE(again.LogIn());
    Waitlist taken(again);
    EXPECT_EQ(taken.Face()["data"]["login_flag"], true);
    EXPECT_EQ(Control(sim, "lapse", {{"account", "demo"}})["ok"], true);
    EXPECT_EQ(taken.Face()["data"]["login_flag"], false);
}

} // namespace
} // namespace ta::test
