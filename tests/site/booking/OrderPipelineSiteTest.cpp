#include <algorithm>
#include <future>
#include <thread>

#include "SiteWire.h"
#include "booking/OrderSteps.h"
#include "booking/today/TodayHeaders.h"
#include "booking/today/TodayOrderSteps.h"
#include "net/HttpSession.h"
#include "text/SiteDate.h"

namespace ta::test {
namespace {

constexpr const char* kCheckUser = "/otn/login/checkUser";
constexpr const char* kSubmit = "/otn/leftTicket/submitOrderRequest";
constexpr const char* kInitDc = "/otn/confirmPassenger/initDc";
constexpr const char* kCheckOrder = "/otn/confirmPassenger/checkOrderInfo";
constexpr const char* kQueueCount = "/otn/confirmPassenger/getQueueCount";
constexpr const char* kConfirm = "/otn/confirmPassenger/confirmSingleForQueue";
constexpr const char* kWaitTime = "/otn/confirmPassenger/queryOrderWaitTime";
constexpr const char* kResult = "/otn/confirmPassenger/resultOrderForDcQueue";

constexpr const char* kAdultItem = "张三(成人[1])";
constexpr const char* kStudentItem = "李四(学生[3])";

// What differs between the roads for the same order.
struct Road {
    const char* name;
    bool today;
    const std::vector<std::string>& steps;
    // The passengers' documents as the road's passenger list shows them (today's masked).
    const char* adultDocument;
    const char* studentDocument;
    // The adult's strings of checkOrderInfo and the confirmation, decoded; today's ticket string
    // goes on with the passenger's allEncStr.
    const char* ticketStrStart;
    const char* oldPassengerStr;
    std::vector<std::string> submitKeys, checkKeys, queueCountKeys, confirmKeys;
    // The train_location of G1's order page on the road's site.
    const char* trainLocation;
    // getQueueCount's train_date for the order page's yyyyMMdd.
    std::string (*queueDate)(const std::string&);
    // Whether loading the passengers opens an order page (initDc) of the login.
    bool loadOpensOrderPage;
};

std::string QueueDate2018(const std::string& pageDate) {
    return QueueDateText(pageDate);
}
std::string QueueDateToday(const std::string& pageDate) {
    return TodayQueueDateText(pageDate);
}

void PrintTo(const Road& road, std::ostream* os) {
    *os << road.name;
}

const Road kRoads[] = {
    {"Y2018",
     false,
     kOrderSteps2018,
     "中国居民身份证[1](110101199001011237)",
     "中国居民身份证[1](110101200203034561)",
     "O,0,1,张三,1,110101199001011237,,N",
     "张三,1,110101199001011237,1_",
     {"secretStr", "train_date", "back_train_date", "tour_flag", "purpose_codes",
      "query_from_station_name", "query_to_station_name", "undefined"},
     {"cancel_flag", "bed_level_order_num", "passengerTicketStr", "oldPassengerStr", "tour_flag",
      "randCode", "whatsSelect", "_json_att", "REPEAT_SUBMIT_TOKEN"},
     {"train_date", "train_no", "stationTrainCode", "seatType", "fromStationTelecode",
      "toStationTelecode", "leftTicket", "purpose_codes", "train_location", "_json_att",
      "REPEAT_SUBMIT_TOKEN"},
     {"passengerTicketStr", "oldPassengerStr", "randCode", "purpose_codes", "key_check_isChange",
      "leftTicketStr", "train_location", "choose_seats", "seatDetailType", "whatsSelect",
      "roomType", "dwAll", "_json_att", "REPEAT_SUBMIT_TOKEN"},
     "P2",
     QueueDate2018,
     true},
    {"Today",
     true,
     kOrderStepsToday,
     "中国居民身份证[1](1101***********237)",
     "中国居民身份证[1](1101***********561)",
     "O,0,1,张三,1,1101***********237,138****0001,N,",
     "张三,1,1101***********237,1_",
     {"secretStr", "train_date", "back_train_date", "tour_flag", "purpose_codes",
      "query_from_station_name", "query_to_station_name", "bed_level_info", "seat_discount_info",
      "undefined"},
     {"cancel_flag", "bed_level_order_num", "passengerTicketStr", "oldPassengerStr", "tour_flag",
      "whatsSelect", "sessionId", "sig", "scene", "_json_att", "REPEAT_SUBMIT_TOKEN"},
     {"train_date", "train_no", "stationTrainCode", "seatType", "fromStationTelecode",
      "toStationTelecode", "leftTicket", "purpose_codes", "train_location", "_json_att",
      "REPEAT_SUBMIT_TOKEN"},
     {"passengerTicketStr", "oldPassengerStr", "purpose_codes", "key_check_isChange",
      "leftTicketStr", "train_location", "choose_seats", "seatDetailType", "is_jy", "is_cj",
      "encryptedData", "whatsSelect", "roomType", "dwAll", "_json_att", "REPEAT_SUBMIT_TOKEN"},
     "H1",
     QueueDateToday,
     false},
};

class OrderPipeline : public BookingSite, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override {
        BookingSite::SetUp();
        if (!HasFatalFailure()) {
            StartOn(RoadScenario());
        }
    }

    const Road& road() const { return GetParam(); }

    nlohmann::json RoadScenario() const {
        nlohmann::json scenario = BookingScenario();
        scenario["today"] = road().today;
        return scenario;
    }

    // A fresh site of `scenario` with this client logged in by the road's login.
    void StartOn(const nlohmann::json& scenario) {
        ASSERT_TRUE(m_sim.LoadScenario(scenario));
        m_jar.Set({});
        m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
        if (road().today) {
            LogInToday();
        } else {
            LogIn();
        }
    }

    GrabRequest Adult(const char* ticketTypeItem = "成人票(1)") {
        return OrderFor(kAdultItem, ticketTypeItem, road().adultDocument, "O");
    }

    // The headers of the road's browser for one order step.
    void ExpectStepHeaders(const Wire& w) const {
        if (!road().today) {
            ExpectAjaxHeaders(w);
            return;
        }
        EXPECT_EQ(w.Header("User-Agent"), std::string(kTodayUserAgent)) << w.path;
        if (w.path == kInitDc) {
            EXPECT_EQ(w.Header("Sec-Fetch-Mode"), "navigate");
            EXPECT_EQ(w.Header("X-Requested-With"), "");
        } else {
            EXPECT_EQ(w.Header("X-Requested-With"), "XMLHttpRequest") << w.path;
            EXPECT_NE(w.Header("Referer").find(
                          w.path == kSubmit || w.path == kCheckUser ? kQueryPage : kOrderPage),
                      std::string::npos)
                << w.path;
        }
    }

    // submitOrderRequest for `other` sent from elsewhere in the same login, as the road's
    // browser sends it.
    void SubmitElsewhere(const GrabRequest& other) {
        if (!road().today) {
            BookingClient elsewhere(m_sim.Origin(), HttpSession(m_jar));
            ASSERT_TRUE(elsewhere
                            .SubmitOrderRequest(other.secretStr, other.trainDate, Today(), "ADULT",
                                                "北京南", "上海虹桥")
                            .ok);
            return;
        }
        HttpSession browser(m_jar);
        const std::string answer = browser.SendRequest(
            m_sim.Origin() + kSubmit, "POST",
            TodaySubmitOrderBody(other.secretStr, other.trainDate, Today(), "ADULT", "北京南",
                                 "上海虹桥", other.bedLevelInfo, other.seatDiscountInfo),
            TodayXhrHeaders(m_sim.Origin(), kQueryPage, true));
        ASSERT_NE(answer.find("\"status\":true"), std::string::npos) << answer;
    }

    // The orders placed in this test (the scenario's history is paid or cancelled).
    std::vector<nlohmann::json> NewOrders() {
        std::vector<nlohmann::json> orders;
        for (const auto& order : m_sim.Orders()) {
            // A queued order counts as well as an unpaid one, so an empty list means that the site
            // accepted nothing, not merely that nothing is finished yet.
            if (order["status"] == "queued" || order["status"] == "unpaid") {
                orders.push_back(order);
            }
        }
        return orders;
    }

    // Holds what was logged since the last ClearLog, from whichever client or thread sent it, so
    // tests with two senders see both mixed in one sequence.
    std::vector<std::string> PathsSent() {
        std::vector<std::string> paths;
        for (const Wire& w : Requests(m_sim)) {
            paths.push_back(w.path);
        }
        return paths;
    }

    std::size_t StepIndex(const std::string& path) const {
        const auto& steps = road().steps;
        return static_cast<std::size_t>(std::find(steps.begin(), steps.end(), path) -
                                        steps.begin());
    }
};

// The site builds the order page from the login's latest submitOrderRequest. One sent meanwhile
// from elsewhere in the same login (the browser, another program) hands this order the page of
// another day; ordering on it would buy that day.
TEST_P(OrderPipeline, AnOrderPageOfAnotherDayFailsTheAttemptBeforeCheckOrderInfo) {
    GrabRequest mine = Adult();
    m_date = Today(5);
    const GrabRequest other = Adult();
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/initDc"}, {"delayMs", 3000}, {"count", 1}}));
    m_sim.ClearLog();

    auto pending =
        std::async(std::launch::async, [&] { return m_client->SubmitOrder(mine, Today()); });
    ASSERT_TRUE(m_sim.WaitForRequests("/otn/confirmPassenger/initDc", 1));
    SubmitElsewhere(other);
    const OrderOutcome outcome = pending.get();

    EXPECT_EQ(outcome.result, kOrderPageMismatch);
    EXPECT_FALSE(outcome.confirmSent);
    const std::vector<std::string> paths = PathsSent();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/otn/confirmPassenger/checkOrderInfo"), 0);
    EXPECT_TRUE(NewOrders().empty()) << m_sim.Orders().dump();

    // The next attempt, with no order in between, gets its own page and orders its own day.
    m_sim.ClearLog();
    const OrderOutcome again = m_client->SubmitOrder(mine, Today());
    EXPECT_TRUE(again.Is(OrderOutcomeKind::Ordered)) << again.result;
    const auto orders = NewOrders();
    ASSERT_EQ(orders.size(), 1u) << m_sim.Orders().dump();
    EXPECT_EQ(orders[0]["date"], mine.trainDate);
}

// The site keeps one order page per login and, like the real one ("latest"), only the newest
// initDc token counts. A passenger load (a login while a grab runs) must not build its page
// between a worker's initDc and its confirmation: it waits for the worker's turn. Today's road
// lists the passengers without an order page, so its load has no page to build.
TEST_P(OrderPipeline, PassengerLoadWaitsForTheOrderInProgress) {
    nlohmann::json scenario = RoadScenario();
    scenario["tokenPolicy"] = "latest";
    StartOn(scenario);
    ASSERT_FALSE(HasFatalFailure());
    GrabRequest order = Adult();
    // The worker sits between its initDc and checkOrderInfo while the load comes.
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/checkOrderInfo"}, {"delayMs", 1500}, {"count", 1}}));
    m_sim.ClearLog();

    auto pending =
        std::async(std::launch::async, [&] { return m_client->SubmitOrder(order, Today()); });
    ASSERT_TRUE(m_sim.WaitForRequests("/otn/confirmPassenger/checkOrderInfo", 1));
    std::vector<PassengerRecord> list;
    const StepResult loaded = m_client->LoadPassengers(list);
    const OrderOutcome outcome = pending.get();

    EXPECT_TRUE(outcome.Is(OrderOutcomeKind::Ordered)) << outcome.result;
    EXPECT_EQ(NewOrders().size(), 1u);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(list.size(), 2u);
    // The load's initDc, if the road's load has one, came after the worker's confirmation.
    const std::vector<std::string> paths = PathsSent();
    const auto confirm =
        std::find(paths.begin(), paths.end(), "/otn/confirmPassenger/confirmSingleForQueue");
    ASSERT_NE(confirm, paths.end());
    EXPECT_EQ(std::count(paths.begin(), confirm, "/otn/confirmPassenger/initDc"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/otn/confirmPassenger/initDc"),
              road().loadOpensOrderPage ? 2 : 1);
}

// Every step of the road in its order, with one token from the order page on.
TEST_P(OrderPipeline, EightStepsWithOneTokenFromInitDcOn) {
    GrabRequest r = Adult();
    m_sim.ClearLog();
    const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
    EXPECT_TRUE(outcome.Is(OrderOutcomeKind::Ordered)) << outcome.result;
    EXPECT_TRUE(outcome.confirmSent);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(r.orderId.empty());

    const std::vector<Wire> wire = Requests(m_sim);
    const std::vector<std::string>& steps = road().steps;
    ASSERT_EQ(wire.size(), steps.size());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        EXPECT_EQ(wire[i].path, steps[i]);
        EXPECT_EQ(wire[i].method, steps[i] == kWaitTime ? "GET" : "POST") << wire[i].path;
        ExpectStepHeaders(wire[i]);
    }
    auto at = [&](const char* path) -> const Wire& { return wire.at(StepIndex(path)); };
    EXPECT_EQ(at(kCheckUser).body, "_json_att=");
    EXPECT_EQ(at(kInitDc).body, "_json_att=");
    const Wire& submit = at(kSubmit);
    if (!road().submitKeys.empty()) {
        EXPECT_EQ(submit.FormKeys(), road().submitKeys);
    }
    EXPECT_TRUE(submit.body.starts_with("secretStr=" + r.secretStr + "&"));
    EXPECT_EQ(submit.Form("train_date"), m_date);
    EXPECT_EQ(submit.Form("back_train_date"), Today());
    EXPECT_EQ(submit.Form("tour_flag"), "dc");
    EXPECT_EQ(submit.Form("purpose_codes"), "ADULT");
    EXPECT_EQ(submit.Form("query_from_station_name"), "北京南");
    EXPECT_EQ(submit.Form("query_to_station_name"), "上海虹桥");

    // The token of the order page goes with every later step.
    const std::string token = r.submitToken;
    ASSERT_FALSE(token.empty());
    EXPECT_FALSE(r.orderLeftTicketStr.empty());
    EXPECT_FALSE(r.keyCheckIsChange.empty());
    for (std::size_t i = StepIndex(kCheckOrder); i < steps.size(); ++i) {
        if (steps[i] == kWaitTime) {
            EXPECT_TRUE(
                wire[i].query.ends_with("&tourFlag=dc&_json_att=&REPEAT_SUBMIT_TOKEN=" + token));
            EXPECT_TRUE(wire[i].query.starts_with("random="));
            continue;
        }
        EXPECT_EQ(wire[i].Form("REPEAT_SUBMIT_TOKEN"), token) << wire[i].path;
        EXPECT_TRUE(wire[i].body.ends_with("&_json_att=&REPEAT_SUBMIT_TOKEN=" + token))
            << wire[i].path;
    }

    const Wire& check = at(kCheckOrder);
    const Wire& count = at(kQueueCount);
    const Wire& confirm = at(kConfirm);
    EXPECT_EQ(check.FormKeys(), road().checkKeys);
    EXPECT_EQ(count.FormKeys(), road().queueCountKeys);
    EXPECT_EQ(confirm.FormKeys(), road().confirmKeys);
    for (const Wire* w : {&check, &confirm}) {
        EXPECT_TRUE(w->Form("passengerTicketStr").starts_with(road().ticketStrStart)) << w->path;
        EXPECT_EQ(w->Form("oldPassengerStr"), road().oldPassengerStr) << w->path;
        // No plain comma in the passenger strings on the wire; the old one ends in "_".
        const std::size_t ticket = w->body.find("passengerTicketStr=");
        const std::size_t end = w->body.find('&', ticket);
        EXPECT_EQ(w->body.substr(ticket, end - ticket).find(','), std::string::npos);
        EXPECT_TRUE(w->Form("oldPassengerStr").ends_with("_"));
    }
    EXPECT_EQ(count.Form("train_no"), r.trainNo);
    EXPECT_EQ(count.Form("stationTrainCode"), "G1");
    EXPECT_EQ(count.Form("seatType"), "O");
    EXPECT_EQ(count.Form("fromStationTelecode"), "VNP");
    EXPECT_EQ(count.Form("toStationTelecode"), "AOH");
    EXPECT_EQ(count.Form("purpose_codes"), "00");
    // The order page's train_location (the site's page of G1 names it), not a fixed H2.
    EXPECT_EQ(count.Form("train_location"), road().trainLocation);
    EXPECT_EQ(confirm.Form("train_location"), road().trainLocation);
    // The order page's train date (yyyyMMdd), as the browser writes that day's midnight.
    EXPECT_EQ(r.orderTrainDate, m_date.substr(0, 4) + m_date.substr(5, 2) + m_date.substr(8, 2));
    EXPECT_TRUE(count.body.starts_with("train_date=" + road().queueDate(r.orderTrainDate) +
                                       "&train_no=" + r.trainNo + "&"));
    EXPECT_TRUE(count.body.find("+GMT%2B0800") != std::string::npos);
    EXPECT_EQ(confirm.Form("seatDetailType"), "000");
    EXPECT_EQ(confirm.Form("roomType"), "00");
    EXPECT_EQ(confirm.Form("dwAll"), "N");
    EXPECT_EQ(confirm.Form("choose_seats"), "");
    EXPECT_EQ(at(kResult).body,
              "orderSequence_no=" + r.orderId + "&_json_att=&REPEAT_SUBMIT_TOKEN=" + token);

    // The 2018 capture's bodies byte for byte; today's forms are held to its capture by the
    // practice site's strict checks (an order they refuse fails above).
    if (road().today) {
        return;
    }
    EXPECT_EQ(submit.body, "secretStr=" + r.secretStr + "&train_date=" + m_date +
                               "&back_train_date=" + Today() +
                               "&tour_flag=dc&purpose_codes=ADULT&query_from_station_name=北京南"
                               "&query_to_station_name=上海虹桥&undefined");
    const std::string ticketStr = "O%2C0%2C1%2C%E5%BC%A0%E4%B8%89%2C1%2C110101199001011237%2C%2CN";
    const std::string oldStr = "%E5%BC%A0%E4%B8%89%2C1%2C110101199001011237%2C1_";
    EXPECT_EQ(r.passengerTicketStr, ticketStr);
    EXPECT_EQ(r.oldPassengerStr, oldStr);
    EXPECT_EQ(
        check.body,
        "cancel_flag=2&bed_level_order_num=000000000000000000000000000000&passengerTicketStr=" +
            ticketStr + "&oldPassengerStr=" + oldStr +
            "&tour_flag=dc&randCode=&whatsSelect=1&_json_att=&REPEAT_SUBMIT_TOKEN=" + token);
    EXPECT_TRUE(confirm.body.starts_with("passengerTicketStr=" + ticketStr +
                                         "&oldPassengerStr=" + oldStr +
                                         "&randCode=&purpose_codes=00"
                                         "&key_check_isChange=" +
                                         r.keyCheckIsChange + "&leftTicketStr="));
}

TEST_P(OrderPipeline, StudentTicketsAskWithTheStudentPurposeCode) {
    GrabRequest r = OrderFor(kStudentItem, "学生票(3)", road().studentDocument, "O");
    m_sim.ClearLog();
    EXPECT_TRUE(m_client->SubmitOrder(r, Today()).Is(OrderOutcomeKind::Ordered));
    const std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), road().steps.size());
    EXPECT_EQ(wire[StepIndex(kSubmit)].Form("purpose_codes"), "0X00");
    EXPECT_EQ(wire[StepIndex(kQueueCount)].Form("purpose_codes"), "00");
    EXPECT_EQ(wire[StepIndex(kConfirm)].Form("purpose_codes"), "00");
    for (const char* step : {kCheckOrder, kConfirm}) {
        const Wire& w = wire[StepIndex(step)];
        EXPECT_TRUE(w.Form("passengerTicketStr").starts_with("O,0,3,李四,1,")) << step;
        EXPECT_TRUE(w.Form("oldPassengerStr").ends_with(",3_")) << step;
    }
    // The 2018 capture's encoding; today's capture does not show how "_" and "*" are written.
    if (!road().today) {
        EXPECT_TRUE(r.passengerTicketStr.starts_with("O%2C0%2C3%2C"));
        EXPECT_TRUE(r.oldPassengerStr.ends_with("%2C3_"));
    }
}

TEST_P(OrderPipeline, ChildAndDisabledTicketsAskAsAdults) {
    for (const char* item : {"儿童票(2)", "残军票(4)"}) {
        GrabRequest r = Adult(item);
        m_sim.ClearLog();
        m_client->SubmitOrder(r, Today());
        const std::vector<Wire> sent = Requests(m_sim, "/otn/leftTicket/submitOrderRequest");
        ASSERT_EQ(sent.size(), 1u) << item;
        EXPECT_EQ(sent[0].Form("purpose_codes"), "ADULT") << item;
    }
}

// The steps whose answer the order reads, by path (basedata/log's is not read: the fault matrix
// holds it).
struct RefusalCase {
    const char* path;
    const char* expected;
};

TEST_P(OrderPipeline, RefusalAtEachStepEndsThereWithItsText) {
    const RefusalCase cases[] = {
        {kCheckUser, "核查用户失败"},
        {kSubmit, "提交订单请求失败!失败原因:拒绝"},
        {kInitDc, "初始化信息失败!"},
        {kCheckOrder, "检查订单信息失败!失败原因:"}, // a refusal has no errMsg
        {kQueueCount, "获取队列数量失败!失败原因:获取队列数量失败"},
        {kConfirm, "确认进入队列失败!失败原因:"},
        {kResult, "获取单程队列订单结果失败,请手动查看购票结果!"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.path);
        GrabRequest r = Adult();
        ASSERT_TRUE(m_sim.InjectFault({{"path", c.path}, {"refusal", "拒绝"}}));
        m_sim.ClearLog();
        const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
        EXPECT_EQ(outcome.result, c.expected);
        EXPECT_EQ(outcome.confirmSent, StepIndex(c.path) >= StepIndex(kConfirm));
        const std::vector<std::string> sent = PathsSent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), c.path); // nothing after the refusing step
        ASSERT_TRUE(m_sim.ClearFaults());
    }
}

TEST_P(OrderPipeline, ThreeEmptyWaitTimeAnswersLeaveTheOrderToTheTraveller) {
    // The real interval: three polls 2000 ms apart and a final wait.
    m_client->SetOrderPollInterval(std::chrono::milliseconds(2000));
    GrabRequest r = Adult();
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/queryOrderWaitTime"}, {"garbage", true}, {"count", 3}}));
    m_sim.ClearLog();
    const auto start = std::chrono::steady_clock::now();
    const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.result, "确认订单等待时间失败,请手动查看购票结果!");
    EXPECT_EQ(outcome.kind, OrderOutcomeKind::MayExist);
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

TEST_P(OrderPipeline, OrderIdOnTheSecondPoll) {
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/queryOrderWaitTime"}, {"garbage", true}, {"count", 1}}));
    GrabRequest r = Adult();
    m_sim.ClearLog();
    EXPECT_TRUE(m_client->SubmitOrder(r, Today()).Is(OrderOutcomeKind::Ordered));
    EXPECT_EQ(Requests(m_sim, "/otn/confirmPassenger/queryOrderWaitTime").size(), 2u);
    const std::vector<Wire> result = Requests(m_sim, "/otn/confirmPassenger/resultOrderForDcQueue");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].Form("orderSequence_no"), r.orderId);
    EXPECT_EQ(
        result[0].Form("REPEAT_SUBMIT_TOKEN"),
        Requests(m_sim, "/otn/confirmPassenger/checkOrderInfo").at(0).Form("REPEAT_SUBMIT_TOKEN"));
}

struct BrokenAnswerCase {
    const char* path;
    const char* fault;
    const char* expected;
};

TEST_P(OrderPipeline, DroppedOrBrokenAnswersGiveTheStepText) {
    const BrokenAnswerCase cases[] = {
        {kCheckUser, "drop", "核查用户失败"},
        {kSubmit, "garbage", "提交订单请求失败!失败原因:"},
        {kInitDc, "drop", "初始化信息失败!"},
        {kCheckOrder, "garbage", "检查订单信息失败!失败原因:"},
        {kQueueCount, "drop", "获取队列数量失败!失败原因:获取队列数量失败"},
        // No answer to the confirmation: the order may be queued, the traveller must look.
        {kConfirm, "drop", "确认进入队列失败!失败原因:网站没有明确回答,请手动查看购票结果!"},
        {kResult, "garbage", "获取单程队列订单结果失败,请手动查看购票结果!"},
    };
    for (const BrokenAnswerCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.fault);
        GrabRequest r = Adult();
        // A drop counts twice: libcurl sends again once when a kept-alive connection dies.
        ASSERT_TRUE(m_sim.InjectFault({{"path", c.path}, {c.fault, true}, {"count", 2}}));
        m_sim.ClearLog();
        EXPECT_EQ(m_client->SubmitOrder(r, Today()).result, c.expected);
        EXPECT_EQ(PathsSent().back(), c.path);
        ASSERT_TRUE(m_sim.ClearFaults());
    }
}

TEST_P(OrderPipeline, StopEndsThePollWaitAtOnce) {
    m_client->SetOrderPollInterval(std::chrono::milliseconds(30000));
    GrabRequest r = Adult();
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
    EXPECT_EQ(o.kind, OrderOutcomeKind::MayExist);
    EXPECT_EQ(o.result, kWaitTimeFailed);
    EXPECT_EQ(Requests(m_sim, "/otn/confirmPassenger/queryOrderWaitTime").size(), 1u);
}

TEST_P(OrderPipeline, StopAbortsARequestInFlight) {
    GrabRequest r = Adult();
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

INSTANTIATE_TEST_SUITE_P(BothRoads, OrderPipeline, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace ta::test
