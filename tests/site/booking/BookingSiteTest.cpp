#include "SiteWire.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/OrderAnswer.h"

namespace ta::test {
namespace {

// Compared as a whole string, so any change to the User-Agent the client sends fails the tests
// that use it.
constexpr const char* kChrome39 =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/39.0.2171.95 Safari/537.36";

TEST_F(BookingSite, CaptchaAndLoginGoOverTheWireAsTheSiteExpects) {
    const Bytes picture = m_client->FetchCaptchaImage();
    ASSERT_GE(picture.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(picture[0]), 0xFF); // a JPEG
    EXPECT_EQ(static_cast<unsigned char>(picture[1]), 0xD8);
    std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].method, "GET");
    EXPECT_EQ(wire[0].path, "/otn/login/init");
    EXPECT_EQ(wire[0].Header("User-Agent"), kChrome39);
    EXPECT_EQ(wire[0].Header("Accept"),
              "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    EXPECT_EQ(wire[0].Header("Upgrade-Insecure-Requests"), "1");
    EXPECT_EQ(wire[0].Header("Referer"), "");
    EXPECT_EQ(wire[1].method, "GET");
    EXPECT_EQ(wire[1].path, "/otn/passcodeNew/getPassCodeNew");
    EXPECT_EQ(wire[1].query, "module=login&rand=sjrand&0.18218983666535804");
    EXPECT_EQ(wire[1].Header("Referer"), m_sim.Origin() + "/otn/login/init");
    EXPECT_EQ(wire[1].Header("User-Agent"), kChrome39);
    // The login page's session cookie goes back with the picture request.
    EXPECT_FALSE(wire[1].Header("Cookie").empty());

    // A wrong captcha stops after the check.
    m_sim.ClearLog();
    // Every one of the eight tiles: never the answer, which picks one to three of them.
    const std::string allTiles = "1,1,80,1,150,1,230,1,1,100,80,100,150,100,230,100";
    EXPECT_EQ(m_client->Login("demo", kPassword, allTiles).result, LoginResult::CaptchaRefused);
    wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].method, "POST");
    EXPECT_EQ(wire[0].path, "/otn/passcodeNew/checkRandCodeAnsyn");
    EXPECT_EQ(wire[0].body, "randCode=" + allTiles + "&rand=sjrand");
    ExpectAjaxHeaders(wire[0]);

    // A wrong password gives the site's reason.
    ASSERT_FALSE(m_client->FetchCaptchaImage().empty());
    const LoginReply wrong = m_client->Login("demo", "wrong", m_sim.CaptchaAnswer());
    EXPECT_EQ(wrong.result, LoginResult::Refused);
    EXPECT_EQ(wrong.words, "密码输入错误。如果输错次数超过4次，用户将被锁定。");
    EXPECT_EQ(m_client->CheckLogin(), LoginCheck::LoggedOut);

    // The right one, with a password full of form characters.
    ASSERT_FALSE(m_client->FetchCaptchaImage().empty());
    const std::string answer = m_sim.CaptchaAnswer();
    m_sim.ClearLog();
    const LoginReply right = m_client->Login("demo", kPassword, answer);
    EXPECT_TRUE(right.Done()) << right.words;
    wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 3u);
    EXPECT_EQ(wire[0].body, "randCode=" + answer + "&rand=sjrand");
    EXPECT_EQ(wire[1].path, "/otn/login/loginAysnSuggest");
    EXPECT_EQ(wire[1].body,
              "loginUserDTO.user_name=demo&userDTO.password=p%26w%3D1%2B2%253&randCode=" + answer);
    EXPECT_EQ(wire[1].FormKeys(),
              (std::vector<std::string>{"loginUserDTO.user_name", "userDTO.password", "randCode"}));
    EXPECT_EQ(wire[2].path, "/otn/login/userLogin");
    EXPECT_EQ(wire[2].body, "_json_att=");
    for (const Wire& w : wire) {
        EXPECT_EQ(w.method, "POST");
        ExpectAjaxHeaders(w);
    }
    EXPECT_EQ(m_client->CheckLogin(), LoginCheck::LoggedIn);
}

TEST_F(BookingSite, AccountNameIsSentAsUtf8PercentTriplets) {
    ASSERT_FALSE(m_client->FetchCaptchaImage().empty());
    const std::string answer = m_sim.CaptchaAnswer();
    m_sim.ClearLog();
    EXPECT_EQ(m_client->Login("张三", "x", answer).words, "登录名不存在。");
    const std::vector<Wire> wire = Requests(m_sim, "/otn/login/loginAysnSuggest");
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].body,
              "loginUserDTO.user_name=%E5%BC%A0%E4%B8%89&userDTO.password=x&randCode=" + answer);
}

TEST_F(BookingSite, PassengersComeWithTheTokenOfTheOrderPage) {
    LogIn();
    m_sim.ClearLog();
    std::vector<PassengerRecord> list;
    EXPECT_TRUE(m_client->LoadPassengers(list).ok);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].passenger_name, "张三");
    EXPECT_EQ(list[0].passenger_type, "1");
    EXPECT_EQ(list[0].passenger_id_type_code, "1");
    EXPECT_EQ(list[0].passenger_id_no, "110101199001011237");
    EXPECT_EQ(list[0].mobile_no, "13800000001");
    EXPECT_EQ(list[1].passenger_name, "李四");
    EXPECT_EQ(list[1].passenger_type, "3");
    EXPECT_EQ(m_client->Passengers(), list);

    const std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].path, "/otn/confirmPassenger/initDc");
    EXPECT_EQ(wire[0].body, "_json_att=");
    ExpectAjaxHeaders(wire[0]);
    EXPECT_EQ(wire[1].path, "/otn/confirmPassenger/getPassengerDTOs");
    const std::string token = m_client->RepeatSubmitToken();
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(wire[1].body, "_json_att=&REPEAT_SUBMIT_TOKEN=" + token);
    EXPECT_EQ(wire[1].Header("Referer"), m_sim.Origin() + "/otn/confirmPassenger/initDc");
    EXPECT_EQ(wire[1].Header("User-Agent"), kChrome39);
    EXPECT_EQ(wire[1].Header("X-Requested-With"), "");
}

TEST_F(BookingSite, PassengersBeforeLoginGiveTheSiteMessage) {
    std::vector<PassengerRecord> list;
    const StepResult result = m_client->LoadPassengers(list);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m_client->LastResponse(), result.reason);
}

TEST_F(BookingSite, QueryReducesEachStationTextOnItsOwn) {
    LogIn();
    m_sim.ClearLog();
    // A chosen departure and an arrival typed as a bare code: both codes go out.
    const TrainQueryAnswer read = m_client->QueryTrains(0, m_date, "北京南|VNP", "AOH");
    EXPECT_EQ(read.kind, TrainQueryKind::Trains);
    const std::vector<TrainRow>& rows = read.trains;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].trainCode, "G1");
    EXPECT_EQ(rows[0].fromStation, "北京南");
    EXPECT_EQ(rows[0].fromTelecode, "VNP");
    EXPECT_EQ(rows[0].toStation, "上海虹桥");
    EXPECT_EQ(rows[0].departTime, "09:00");
    EXPECT_EQ(rows[0].arriveTime, "13:28");
    EXPECT_EQ(rows[0].canBuy, "Y");
    EXPECT_EQ(rows[0].businessSeats, "2");
    EXPECT_EQ(rows[0].firstClassSeats, "10");
    EXPECT_EQ(rows[0].secondClassSeats, "有");
    EXPECT_EQ(rows[0].noSeats, "--");
    EXPECT_EQ(rows[0].trainLocation, "P2");
    EXPECT_FALSE(rows[0].secretStr.empty());
    EXPECT_FALSE(rows[0].leftTicket.empty());

    const std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].method, "GET");
    EXPECT_EQ(wire[0].path, "/otn/leftTicket/query");
    EXPECT_EQ(wire[0].query, "leftTicketDTO.train_date=" + m_date +
                                 "&leftTicketDTO.from_station=VNP&leftTicketDTO.to_station=AOH"
                                 "&purpose_codes=ADULT");
    EXPECT_EQ(wire[0].Header("Referer"), m_sim.Origin() + "/otn/leftTicket/init");

    TrainRow row;
    EXPECT_TRUE(m_client->QueryTrain(1, m_date, "VNP", "AOH", "G1", row).Found());
    EXPECT_EQ(row.trainCode, "G1");
    EXPECT_EQ(row.fromStation, "VNP"); // no names for the grab loop
    const std::vector<Wire> student = Requests(m_sim, "/otn/leftTicket/query");
    ASSERT_EQ(student.size(), 2u);
    EXPECT_TRUE(student[1].query.ends_with("&purpose_codes=0X00"));
    TrainRow untouched;
    untouched.trainCode = "keep";
    EXPECT_EQ(m_client->QueryTrain(0, m_date, "VNP", "AOH", "G999", untouched).kind,
              TrainLookupKind::NotListed);
    EXPECT_EQ(untouched.trainCode, "keep");
}

// Each fault of the query reads as what it is, for the train list and for one train alike: a
// failed or spoiled answer is neither a day without trains nor a train that is not listed.
TEST_F(BookingSite, QueryFailuresReadAsTheirKind) {
    struct Case {
        const char* name;
        nlohmann::json fault;
        TrainQueryKind list;
        TrainLookupKind one;
        std::string message; // "*": the transport's reason, whatever its words
    };
    const Case cases[] = {
        {"refusal",
         {{"refusal", "非法请求"}},
         TrainQueryKind::SiteMessage,
         TrainLookupKind::SiteMessage,
         "非法请求"},
        // A drop counts twice: libcurl sends a request again once when a kept-alive
        // connection dies under it.
        {"drop",
         {{"drop", true}, {"count", 2}},
         TrainQueryKind::NoAnswer,
         TrainLookupKind::NoAnswer,
         "*"},
        {"garbage", {{"garbage", true}}, TrainQueryKind::NoAnswer, TrainLookupKind::NoAnswer, ""},
        // Half an answer: the list is cut inside, so it never closes and nothing is read.
        {"truncate", {{"truncate", true}}, TrainQueryKind::NoAnswer, TrainLookupKind::NoAnswer, ""},
        // A 5xx is the site pushing back (see PushbackSiteTest), not a train missing.
        {"5xx",
         {{"status", 500}},
         TrainQueryKind::PushedBack,
         TrainLookupKind::PushedBack,
         PushbackText(Pushback::ServerError)},
    };
    const auto arm = [this](nlohmann::json fault) {
        fault["path"] = "/otn/leftTicket/query";
        return m_sim.ClearFaults() && m_sim.InjectFault(fault);
    };
    const auto said = [](const std::string& message, const std::string& expected) {
        return expected == "*" ? !message.empty() : message == expected;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(arm(c.fault));
        const TrainQueryAnswer list = m_client->QueryTrains(0, m_date, "VNP", "AOH");
        EXPECT_EQ(list.kind, c.list);
        EXPECT_TRUE(list.trains.empty());
        EXPECT_TRUE(said(list.message, c.message)) << list.message;
        if (c.list == TrainQueryKind::SiteMessage) {
            EXPECT_EQ(m_client->LastResponse(), c.message);
        }
        ASSERT_TRUE(arm(c.fault));
        TrainRow row;
        row.trainCode = "keep";
        const TrainLookup one = m_client->QueryTrain(0, m_date, "VNP", "AOH", "G1", row);
        EXPECT_EQ(one.kind, c.one);
        EXPECT_EQ(row.trainCode, "keep");
        EXPECT_TRUE(said(one.message, c.message)) << one.message;
    }
}

TEST_F(BookingSite, UnfinishedOrderCancelAndHistory) {
    LogIn();
    EXPECT_EQ(m_client->QueryUnfinishedOrders().kind, UnfinishedKind::None);

    GrabRequest r =
        OrderFor("张三(成人[1])", "成人票(1)", "中国居民身份证[1](110101199001011237)", "O");
    ASSERT_TRUE(m_client->SubmitOrder(r, Today()).Is(OrderOutcomeKind::Ordered));

    m_sim.ClearLog();
    const UnfinishedOrders unfinished = m_client->QueryUnfinishedOrders();
    EXPECT_EQ(unfinished.kind, UnfinishedKind::Orders);
    const OrderRecord order = ParseOrderRecord(unfinished.answer);
    EXPECT_EQ(order.sequence_no, r.orderId);
    EXPECT_EQ(order.station_train_code, "G1");
    EXPECT_EQ(order.passenger_name, "张三");
    EXPECT_EQ(order.from_station_name, "北京南");
    EXPECT_EQ(order.to_station_name, "上海虹桥");
    EXPECT_EQ(order.seat_type_name, "二等座");
    EXPECT_EQ(order.cancel_flag, "可以");
    EXPECT_FALSE(order.lose_time.empty());
    EXPECT_FALSE(order.coach_name.empty());
    EXPECT_FALSE(order.seat_name.empty());

    EXPECT_TRUE(m_client->CancelOrder(order.sequence_no).ok);
    EXPECT_EQ(m_client->QueryUnfinishedOrders().kind, UnfinishedKind::None);
    EXPECT_FALSE(m_client->CancelOrder(order.sequence_no).ok);

    const std::string history = m_client->QueryOrderHistory(Today(-30), Today());
    const std::vector<OrderRecord> records = ParseOrderHistory(history);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].station_train_code, "G1");
    EXPECT_EQ(records[0].passenger_name, "张三");

    const std::vector<Wire> wire = Requests(m_sim);
    ASSERT_EQ(wire.size(), 5u);
    EXPECT_EQ(wire[0].path, "/otn/queryOrder/queryMyOrderNoComplete");
    EXPECT_EQ(wire[0].body, "_json_att=");
    EXPECT_EQ(wire[1].path, "/otn/queryOrder/cancelNoCompleteMyOrder");
    EXPECT_EQ(wire[1].body, "sequence_no=" + order.sequence_no + "&cancel_flag=cancel_order");
    EXPECT_EQ(wire[4].path, "/otn/queryOrder/queryMyOrder");
    EXPECT_EQ(wire[4].body,
              "come_from_flag=my_order&pageIndex=0&pageSize=8&query_where=H&queryStartDate=" +
                  Today(-30) + "&queryEndDate=" + Today() + "&queryType=1&sequeue_train_name=");
    for (const Wire& w : wire) {
        EXPECT_EQ(w.method, "POST");
        ExpectAjaxHeaders(w);
    }
}

TEST_F(BookingSite, UnfinishedOrdersWithoutAnswerGiveNoResult) {
    LogIn();
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/queryOrder/queryMyOrderNoComplete"}, {"drop", true}, {"count", 2}}));
    const UnfinishedOrders dropped = m_client->QueryUnfinishedOrders();
    EXPECT_EQ(dropped.kind, UnfinishedKind::NoAnswer);
    EXPECT_EQ(dropped.answer, "");
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/queryOrder/cancelNoCompleteMyOrder"}, {"garbage", true}}));
    EXPECT_FALSE(m_client->CancelOrder("E000").ok);
    // An order number that tried to add a field of its own stays one field value.
    m_sim.ClearLog();
    EXPECT_FALSE(m_client->CancelOrder("E1&cancel_flag=x").ok);
    const std::vector<Wire> cancel = Requests(m_sim);
    ASSERT_EQ(cancel.size(), 1u);
    EXPECT_EQ(cancel[0].body, "sequence_no=E1%26cancel%5Fflag%3Dx&cancel_flag=cancel_order");
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/queryOrder/queryMyOrder"}, {"drop", true}, {"count", 2}}));
    EXPECT_EQ(m_client->QueryOrderHistory(Today(-1), Today()), "");
}

} // namespace
} // namespace ta::test
