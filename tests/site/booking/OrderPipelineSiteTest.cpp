#include <algorithm>
#include <future>
#include <thread>

#include "SiteWire.h"
#include "booking/OrderSteps.h"
#include "text/SiteDate.h"

namespace ta::test {
namespace {

const std::vector<std::string> kOrderPaths = {
    "/otn/login/checkUser",
    "/otn/leftTicket/submitOrderRequest",
    "/otn/confirmPassenger/initDc",
    "/otn/confirmPassenger/checkOrderInfo",
    "/otn/confirmPassenger/getQueueCount",
    "/otn/confirmPassenger/confirmSingleForQueue",
    "/otn/confirmPassenger/queryOrderWaitTime",
    "/otn/confirmPassenger/resultOrderForDcQueue",
};

constexpr const char* kAdultItem = "张三(成人[1])";
constexpr const char* kAdultDocument = "中国居民身份证[1](110101199001011237)";
constexpr const char* kStudentItem = "李四(学生[3])";
constexpr const char* kStudentDocument = "中国居民身份证[1](110101200203034561)";

class OrderPipeline : public BookingSite {
protected:
    void SetUp() override {
        BookingSite::SetUp();
        if (!HasFatalFailure()) {
            LogIn();
        }
    }

    // The orders placed in this test (the scenario's history is paid or cancelled).
    std::vector<nlohmann::json> NewOrders() {
        std::vector<nlohmann::json> orders;
        for (const auto& order : m_sim.Orders()) {
            if (order["status"] == "queued" || order["status"] == "unpaid") {
                orders.push_back(order);
            }
        }
        return orders;
    }

    std::vector<std::string> PathsSent() {
        std::vector<std::string> paths;
        for (const Wire& w : Requests(m_sim)) {
            paths.push_back(w.path);
        }
        return paths;
    }
};

// The site builds the order page from the login's latest submitOrderRequest. One sent meanwhile
// from elsewhere in the same login (the browser, another program) hands this order the page of
// another day; ordering on it would buy that day.
TEST_F(OrderPipeline, AnOrderPageOfAnotherDayFailsTheAttemptBeforeCheckOrderInfo) {
    GrabRequest mine = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
    m_date = Today(5);
    const GrabRequest other = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/initDc"}, {"delayMs", 3000}, {"count", 1}}));
    m_sim.ClearLog();

    auto pending =
        std::async(std::launch::async, [&] { return m_client->SubmitOrder(mine, Today()); });
    ASSERT_TRUE(m_sim.WaitForRequests("/otn/confirmPassenger/initDc", 1));
    BookingClient elsewhere(m_sim.Origin(), HttpSession(m_jar));
    ASSERT_EQ(elsewhere.SubmitOrderRequest(other.secretStr, other.trainDate, Today(), "ADULT",
                                           "北京南", "上海虹桥"),
              "成功");
    const OrderOutcome outcome = pending.get();

    EXPECT_EQ(outcome.result, kOrderPageMismatch);
    EXPECT_FALSE(outcome.confirmSent);
    const std::vector<std::string> paths = PathsSent();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/otn/confirmPassenger/checkOrderInfo"), 0);
    EXPECT_TRUE(NewOrders().empty()) << m_sim.Orders().dump();

    // The next attempt, with no order in between, gets its own page and orders its own day.
    m_sim.ClearLog();
    const OrderOutcome again = m_client->SubmitOrder(mine, Today());
    EXPECT_EQ(again.result, "成功");
    const auto orders = NewOrders();
    ASSERT_EQ(orders.size(), 1u) << m_sim.Orders().dump();
    EXPECT_EQ(orders[0]["date"], mine.trainDate);
}

// The site keeps one order page per login and, like the real one ("latest"), only the newest
// initDc token counts. A passenger load (a login while a grab runs) must not build its page
// between a worker's initDc and its confirmation: it waits for the worker's turn.
TEST_F(OrderPipeline, PassengerLoadWaitsForTheOrderInProgress) {
    nlohmann::json scenario = BookingScenario();
    scenario["tokenPolicy"] = "latest";
    ASSERT_TRUE(m_sim.LoadScenario(scenario));
    LogIn();
    GrabRequest order = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
    // The worker sits between its initDc and checkOrderInfo while the load comes.
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/checkOrderInfo"}, {"delayMs", 1500}, {"count", 1}}));
    m_sim.ClearLog();

    auto pending =
        std::async(std::launch::async, [&] { return m_client->SubmitOrder(order, Today()); });
    ASSERT_TRUE(m_sim.WaitForRequests("/otn/confirmPassenger/checkOrderInfo", 1));
    std::vector<PassengerRecord> list;
    const std::string loaded = m_client->LoadPassengers(list);
    const OrderOutcome outcome = pending.get();

    EXPECT_EQ(outcome.result, "成功");
    EXPECT_EQ(NewOrders().size(), 1u);
    EXPECT_EQ(loaded, "成功");
    EXPECT_EQ(list.size(), 2u);
    // The load's initDc came after the worker's confirmation.
    const std::vector<std::string> paths = PathsSent();
    const auto confirm =
        std::find(paths.begin(), paths.end(), "/otn/confirmPassenger/confirmSingleForQueue");
    ASSERT_NE(confirm, paths.end());
    EXPECT_EQ(std::count(paths.begin(), confirm, "/otn/confirmPassenger/initDc"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/otn/confirmPassenger/initDc"), 2);
}

TEST_F(OrderPipeline, EightStepsWithOneTokenFromInitDcOn) {
    GrabRequest r = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
    m_sim.ClearLog();
    const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
    EXPECT_EQ(outcome.result, "成功");
    EXPECT_TRUE(outcome.confirmSent);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(r.orderId.empty());

    const std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 8u);
    for (std::size_t i = 0; i < wire.size(); ++i) {
        EXPECT_EQ(wire[i].path, kOrderPaths[i]);
        EXPECT_EQ(wire[i].method, i == 6 ? "GET" : "POST") << wire[i].path;
        ExpectAjaxHeaders(wire[i]);
    }
    EXPECT_EQ(wire[0].body, "_json_att=");
    EXPECT_EQ(wire[1].body, "secretStr=" + r.secretStr + "&train_date=" + m_date +
                                "&back_train_date=" + Today() +
                                "&tour_flag=dc&purpose_codes=ADULT&query_from_station_name=北京南"
                                "&query_to_station_name=上海虹桥&undefined");
    EXPECT_EQ(wire[2].body, "_json_att=");

    // The token of the order page goes with every later step.
    const std::string token = r.submitToken;
    ASSERT_FALSE(token.empty());
    EXPECT_FALSE(r.orderLeftTicketStr.empty());
    EXPECT_FALSE(r.keyCheckIsChange.empty());
    for (std::size_t i : {3, 4, 5, 7}) {
        EXPECT_EQ(wire[i].Form("REPEAT_SUBMIT_TOKEN"), token) << wire[i].path;
        EXPECT_TRUE(wire[i].body.ends_with("&_json_att=&REPEAT_SUBMIT_TOKEN=" + token));
    }
    EXPECT_TRUE(wire[6].query.ends_with("&tourFlag=dc&_json_att=&REPEAT_SUBMIT_TOKEN=" + token));
    EXPECT_TRUE(wire[6].query.starts_with("random="));

    const std::string ticketStr = "O%2C0%2C1%2C%E5%BC%A0%E4%B8%89%2C1%2C110101199001011237%2C%2CN";
    const std::string oldStr = "%E5%BC%A0%E4%B8%89%2C1%2C110101199001011237%2C1_";
    EXPECT_EQ(r.passengerTicketStr, ticketStr);
    EXPECT_EQ(r.oldPassengerStr, oldStr);
    EXPECT_EQ(
        wire[3].body,
        "cancel_flag=2&bed_level_order_num=000000000000000000000000000000&passengerTicketStr=" +
            ticketStr + "&oldPassengerStr=" + oldStr +
            "&tour_flag=dc&randCode=&whatsSelect=1&_json_att=&REPEAT_SUBMIT_TOKEN=" + token);
    EXPECT_EQ(wire[4].FormKeys(),
              (std::vector<std::string>{"train_date", "train_no", "stationTrainCode", "seatType",
                                        "fromStationTelecode", "toStationTelecode", "leftTicket",
                                        "purpose_codes", "train_location", "_json_att",
                                        "REPEAT_SUBMIT_TOKEN"}));
    EXPECT_EQ(wire[4].Form("train_no"), r.trainNo);
    EXPECT_EQ(wire[4].Form("stationTrainCode"), "G1");
    EXPECT_EQ(wire[4].Form("seatType"), "O");
    EXPECT_EQ(wire[4].Form("fromStationTelecode"), "VNP");
    EXPECT_EQ(wire[4].Form("toStationTelecode"), "AOH");
    EXPECT_EQ(wire[4].Form("purpose_codes"), "00");
    // The order page's train_location (the site's page of G1 names P2), not a fixed H2.
    EXPECT_EQ(wire[4].Form("train_location"), "P2");
    // The order page's train date (yyyyMMdd), as the browser writes that day's midnight.
    EXPECT_EQ(r.orderTrainDate, m_date.substr(0, 4) + m_date.substr(5, 2) + m_date.substr(8, 2));
    EXPECT_TRUE(wire[4].body.starts_with("train_date=" + QueueDateText(r.orderTrainDate) +
                                         "&train_no=" + r.trainNo + "&"));
    EXPECT_TRUE(wire[4].body.find("+GMT%2B0800") != std::string::npos);
    EXPECT_EQ(
        wire[5].FormKeys(),
        (std::vector<std::string>{"passengerTicketStr", "oldPassengerStr", "randCode",
                                  "purpose_codes", "key_check_isChange", "leftTicketStr",
                                  "train_location", "choose_seats", "seatDetailType", "whatsSelect",
                                  "roomType", "dwAll", "_json_att", "REPEAT_SUBMIT_TOKEN"}));
    EXPECT_TRUE(wire[5].body.starts_with("passengerTicketStr=" + ticketStr +
                                         "&oldPassengerStr=" + oldStr +
                                         "&randCode=&purpose_codes=00"
                                         "&key_check_isChange=" +
                                         r.keyCheckIsChange + "&leftTicketStr="));
    EXPECT_EQ(wire[5].Form("train_location"), "P2");
    EXPECT_EQ(wire[5].Form("seatDetailType"), "000");
    EXPECT_EQ(wire[5].Form("roomType"), "00");
    EXPECT_EQ(wire[5].Form("dwAll"), "N");
    EXPECT_EQ(wire[5].Form("choose_seats"), "");
    // No plain comma in the passenger strings on the wire; the old one ends in "_".
    for (std::size_t i : {3, 5}) {
        const std::string& body = wire[i].body;
        const std::size_t ticket = body.find("passengerTicketStr=");
        const std::size_t end = body.find('&', ticket);
        EXPECT_EQ(body.substr(ticket, end - ticket).find(','), std::string::npos);
        EXPECT_TRUE(wire[i].Form("oldPassengerStr").ends_with("_"));
    }
    EXPECT_EQ(wire[7].body,
              "orderSequence_no=" + r.orderId + "&_json_att=&REPEAT_SUBMIT_TOKEN=" + token);
}

TEST_F(OrderPipeline, StudentTicketsAskWithTheStudentPurposeCode) {
    GrabRequest r = OrderFor(kStudentItem, "学生票(3)", kStudentDocument, "O");
    m_sim.ClearLog();
    EXPECT_EQ(m_client->SubmitOrder(r, Today()).result, "成功");
    const std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 8u);
    EXPECT_EQ(wire[1].Form("purpose_codes"), "0X00");
    EXPECT_EQ(wire[4].Form("purpose_codes"), "00");
    EXPECT_EQ(wire[5].Form("purpose_codes"), "00");
    EXPECT_TRUE(r.passengerTicketStr.starts_with("O%2C0%2C3%2C"));
    EXPECT_TRUE(r.oldPassengerStr.ends_with("%2C3_"));
}

TEST_F(OrderPipeline, ChildAndDisabledTicketsAskAsAdults) {
    for (const char* item : {"儿童票(2)", "残军票(4)"}) {
        GrabRequest r = OrderFor(kAdultItem, item, kAdultDocument, "O");
        m_sim.ClearLog();
        m_client->SubmitOrder(r, Today());
        const std::vector<Wire> sent = Requests(m_sim, "/otn/leftTicket/submitOrderRequest");
        ASSERT_EQ(sent.size(), 1u) << item;
        EXPECT_EQ(sent[0].Form("purpose_codes"), "ADULT") << item;
    }
}

struct RefusalCase {
    std::size_t step; // index into kOrderPaths
    const char* expected;
};

TEST_F(OrderPipeline, RefusalAtEachStepEndsThereWithItsText) {
    const RefusalCase cases[] = {
        {0, "核查用户失败"},
        {1, "提交订单请求失败!失败原因:拒绝"},
        {2, "初始化信息失败!"},
        {3, "检查订单信息失败!失败原因:"}, // a refusal has no errMsg
        {4, "获取队列数量失败!失败原因:获取队列数量失败"},
        {5, "确认进入队列失败!失败原因:"},
        {7, "获取单程队列订单结果失败,请手动查看购票结果!"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(kOrderPaths[c.step]);
        GrabRequest r = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
        ASSERT_TRUE(m_sim.InjectFault({{"path", kOrderPaths[c.step]}, {"refusal", "拒绝"}}));
        m_sim.ClearLog();
        const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
        EXPECT_EQ(outcome.result, c.expected);
        EXPECT_EQ(outcome.confirmSent, c.step >= 5);
        const std::vector<std::string> sent = PathsSent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), kOrderPaths[c.step]); // nothing after the refusing step
        ASSERT_TRUE(m_sim.ClearFaults());
    }
}

TEST_F(OrderPipeline, ThreeEmptyWaitTimeAnswersLeaveTheOrderToTheTraveller) {
    // The real interval: three polls 2000 ms apart and a final wait.
    m_client->SetOrderPollInterval(std::chrono::milliseconds(2000));
    GrabRequest r = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/queryOrderWaitTime"}, {"garbage", true}, {"count", 3}}));
    m_sim.ClearLog();
    const auto start = std::chrono::steady_clock::now();
    const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.result, "确认订单等待时间失败,请手动查看购票结果!");
    EXPECT_NE(outcome.result.find("手动"), std::string::npos);
    EXPECT_TRUE(outcome.confirmSent);
    EXPECT_GE(elapsed, std::chrono::milliseconds(6000));
    const std::vector<Wire> polls = Requests(m_sim, "/otn/confirmPassenger/queryOrderWaitTime");
    ASSERT_EQ(polls.size(), 3u);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i].timeMs - polls[i - 1].timeMs, 1900);
        EXPECT_LT(polls[i].timeMs - polls[i - 1].timeMs, 4000);
    }
    EXPECT_TRUE(Requests(m_sim, "/otn/confirmPassenger/resultOrderForDcQueue").empty());
}

TEST_F(OrderPipeline, OrderIdOnTheSecondPoll) {
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/queryOrderWaitTime"}, {"garbage", true}, {"count", 1}}));
    GrabRequest r = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
    m_sim.ClearLog();
    EXPECT_EQ(m_client->SubmitOrder(r, Today()).result, "成功");
    EXPECT_EQ(Requests(m_sim, "/otn/confirmPassenger/queryOrderWaitTime").size(), 2u);
    const std::vector<Wire> result = Requests(m_sim, "/otn/confirmPassenger/resultOrderForDcQueue");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Form("orderSequence_no"), r.orderId);
    EXPECT_EQ(
        result[0].Form("REPEAT_SUBMIT_TOKEN"),
        Requests(m_sim, "/otn/confirmPassenger/checkOrderInfo").at(0).Form("REPEAT_SUBMIT_TOKEN"));
}

struct BrokenAnswerCase {
    std::size_t step;
    const char* fault;
    const char* expected;
};

TEST_F(OrderPipeline, DroppedOrBrokenAnswersGiveTheStepText) {
    const BrokenAnswerCase cases[] = {
        {0, "drop", "核查用户失败"},
        {1, "garbage", "提交订单请求失败!失败原因:"},
        {2, "drop", "初始化信息失败!"},
        {3, "garbage", "检查订单信息失败!失败原因:"},
        {4, "drop", "获取队列数量失败!失败原因:获取队列数量失败"},
        // No answer to the confirmation: the order may be queued, the traveller must look.
        {5, "drop", "确认进入队列失败!失败原因:网站没有明确回答,请手动查看购票结果!"},
        {7, "garbage", "获取单程队列订单结果失败,请手动查看购票结果!"},
    };
    for (const BrokenAnswerCase& c : cases) {
        SCOPED_TRACE(std::string(kOrderPaths[c.step]) + " " + c.fault);
        GrabRequest r = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
        // A drop counts twice: libcurl sends again once when a kept-alive connection dies.
        ASSERT_TRUE(
            m_sim.InjectFault({{"path", kOrderPaths[c.step]}, {c.fault, true}, {"count", 2}}));
        m_sim.ClearLog();
        EXPECT_EQ(m_client->SubmitOrder(r, Today()).result, c.expected);
        EXPECT_EQ(PathsSent().back(), kOrderPaths[c.step]);
        ASSERT_TRUE(m_sim.ClearFaults());
    }
}

TEST_F(OrderPipeline, StopEndsThePollWaitAtOnce) {
    m_client->SetOrderPollInterval(std::chrono::milliseconds(30000));
    GrabRequest r = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/queryOrderWaitTime"}, {"garbage", true}, {"count", 3}}));
    std::stop_source stop;
    auto outcome = std::async(std::launch::async,
                              [&] { return m_client->SubmitOrder(r, Today(), stop.get_token()); });
    ASSERT_TRUE(m_sim.WaitForRequests("/otn/confirmPassenger/queryOrderWaitTime", 1));
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    const OrderOutcome o = outcome.get();
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.confirmSent); // the order may be queued: the traveller must look
    EXPECT_NE(o.result.find("手动"), std::string::npos);
    EXPECT_EQ(Requests(m_sim, "/otn/confirmPassenger/queryOrderWaitTime").size(), 1u);
}

TEST_F(OrderPipeline, StopAbortsARequestInFlight) {
    GrabRequest r = OrderFor(kAdultItem, "成人票(1)", kAdultDocument, "O");
    ASSERT_TRUE(
        m_sim.InjectFault({{"path", "/otn/leftTicket/submitOrderRequest"}, {"delayMs", 20000}}));
    m_sim.ClearLog();
    std::stop_source stop;
    auto outcome = std::async(std::launch::async,
                              [&] { return m_client->SubmitOrder(r, Today(), stop.get_token()); });
    ASSERT_TRUE(m_sim.WaitForRequests("/otn/leftTicket/submitOrderRequest", 1));
    stop.request_stop();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const OrderOutcome o = outcome.get();
    EXPECT_TRUE(o.stopped);
    EXPECT_FALSE(o.confirmSent);
    EXPECT_EQ(o.result, "提交订单请求失败!失败原因:");
    EXPECT_EQ(PathsSent().back(), "/otn/leftTicket/submitOrderRequest");
    ASSERT_TRUE(m_sim.ClearFaults());
}

} // namespace
} // namespace ta::test
