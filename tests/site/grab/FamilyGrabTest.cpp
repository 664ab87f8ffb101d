// A family in one order: several passengers of one task ordered together, with seat wishes.
#include "GrabTestKit.h"

#include "booking/SeatWishes.h"
#include "grab/GrabTexts.h"
#include "notify/GrabMessages.h"

namespace ta::test {
namespace {

// The demo account with 张三, 李四 and the child 王小五.
nlohmann::json FamilyScenario(nlohmann::json trains) {
    // The reference taken next points into scenario, so each push_back changes the value that is
    // returned, behind the passenger GrabScenario brings.
    nlohmann::json scenario = GrabScenario(std::move(trains));
    auto& passengers = scenario["accounts"][0]["passengers"];
    passengers.push_back({{"passenger_name", "李四"}, {"passenger_id_no", "110101199202022222"}});
    passengers.push_back({{"passenger_name", "王小五"},
                          {"passenger_id_no", "110101201505055555"},
                          {"passenger_type", "2"}});
    return scenario;
}

TaskPassenger Li(const std::string& seatWish = {}, const std::string& berthWish = {}) {
    TaskPassenger li = Adult("李四", "110101199202022222");
    li.seatWish = seatWish;
    li.berthWish = berthWish;
    return li;
}
TaskPassenger Wang() {
    return TaskPassenger{
        "王小五", {"儿童", "2"}, {"儿童票", "2"}, {"中国居民身份证", "1"}, "110101201505055555"};
}

// Builds the request whose text the log line functions print, so a test can wait for the exact
// line. Names follow the order passenger, then companions; tests with fewer people cut the
// companions from the end, which drops 王小五 first.
GrabRequest Family(const std::string& trainCode) {
    GrabRequest request;
    request.trainDate = Today(3);
    request.trainCode = trainCode;
    request.passengerName = "张三";
    request.companions = {OrderPassenger{"李四", "1", "1", "1", "110101199202022222", {}, {}},
                          OrderPassenger{"王小五", "2", "2", "1", "110101201505055555", {}, {}}};
    return request;
}

TEST_F(GrabSite, ThreePassengersOfOneTaskGetOneOrderWithThreeTicketsAndAreAllNamed) {
    // Two seats shown are not enough for three: the worker waits for the third.
    nlohmann::json train = Train("G1", {{"O", 2}});
    train["releases"] = {{{"afterQueries", 2}, {"seats", {{"O", 1}}}}};
    Boot(FamilyScenario({train}));
    m_smsChoice.SetNotify(true);
    m_smsChoice.SetMobile("13900000009");
    TaskRow row = Row("G1", {"二等座"});
    row.passengers.insert(row.passengers.end(), {Li(), Wang()});

    m_loop->Start({row});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Family("G1"))));
    ASSERT_TRUE(WaitForWorkersToEnd());

    EXPECT_EQ(GrabSuccessLine(Family("G1")),
              "购票成功!日期：" + Today(3) + ",车次：G1,购票人：张三、李四、王小五\r\n");
    EXPECT_EQ(Count(kQuery), 3);
    EXPECT_EQ(Count(kConfirm), 1);
    const auto orders = m_sim.Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["passengers"], (nlohmann::json{"张三", "李四", "王小五"}));
    EXPECT_EQ(m_sim.Seats("G1", Today(3))["seats"]["O"], 0);
    // One order: the passenger strings hold all three, the child with its own ticket type.
    const auto tickets = FormValues(kConfirm, "passengerTicketStr");
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0], "O,0,1,张三,1,110101199001011237,,N_O,0,1,李四,1,110101199202022222,,N_"
                          "O,0,2,王小五,1,110101201505055555,,N");
    EXPECT_EQ(FormValues(kConfirm, "choose_seats"), std::vector<std::string>{""});
    EXPECT_EQ(FormValues(kConfirm, "seatDetailType"), std::vector<std::string>{"000"});
    const auto inbox = m_sim.SmsInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0]["content"], GrabSuccessMessage("张三、李四、王小五", Today(3), "G1"));
}

TEST_F(GrabSite, ASeatWishTheSiteAllowsIsSentAndHonoured) {
    Boot(FamilyScenario({Train("G1", {{"O", "有"}})}));
    TaskRow row = Row("G1", {"二等座"});
    row.passengers.front().seatWish = "1F";
    row.passengers.push_back(Li("1F"));

    m_loop->Start({row});
    GrabRequest done = Family("G1");
    done.companions.resize(1);
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(done)));
    ASSERT_TRUE(WaitForWorkersToEnd());

    EXPECT_EQ(FormValues(kConfirm, "choose_seats"), std::vector<std::string>{"1F2F"});
    EXPECT_EQ(m_events.Lines(std::string(kNoSeatChoiceText) + "\r\n"), 0);
    const auto seats = m_sim.Orders()[0]["seatNames"];
    ASSERT_EQ(seats.size(), 2u);
    for (const auto& seat : seats)
        EXPECT_EQ(seat.get<std::string>().substr(2), "F号") << seat;
    EXPECT_NE(seats[0], seats[1]);
}

TEST_F(GrabSite, AWishTheSiteDoesNotAllowIsDroppedWithOneLogLineAndTheOrderGoesOn) {
    // This train's site page lets nothing be chosen; the first order attempt is refused later
    // on, so the worker orders twice and still says it once.
    nlohmann::json train = Train("G1", {{"O", "有"}});
    train["seatChoice"] = false;
    Boot(FamilyScenario({train}));
    ASSERT_TRUE(m_sim.InjectFault({{"path", kConfirm}, {"refusal", "出票失败"}, {"count", 1}}));
    TaskRow row = Row("G1", {"二等座"});
    row.passengers.front().seatWish = "1A";

    m_loop->Start({row});
    GrabRequest done = Family("G1");
    done.companions.clear();
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(done)));
    ASSERT_TRUE(WaitForWorkersToEnd());

    EXPECT_EQ(Count(kConfirm), 2);
    EXPECT_EQ(FormValues(kConfirm, "choose_seats"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(m_events.Lines(std::string(kNoSeatChoiceText) + "\r\n"), 1);
    EXPECT_EQ(m_sim.Orders().size(), 1u);
}

TEST_F(GrabSite, BerthWishesGoAsCountsOnASleeper) {
    Boot(FamilyScenario({Train("K1", {{"3", "有"}})}));
    TaskRow row = Row("K1", {"硬卧"});
    row.passengers.front().berthWish = "上铺";
    row.passengers.push_back(Li({}, "中铺"));

    m_loop->Start({row});
    GrabRequest done = Family("K1");
    done.companions.resize(1);
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(done)));
    ASSERT_TRUE(WaitForWorkersToEnd());

    EXPECT_EQ(FormValues(kConfirm, "seatDetailType"), std::vector<std::string>{"011"});
    const auto seats = m_sim.Orders()[0]["seatNames"];
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_NE(seats[0].get<std::string>().find("中铺"), std::string::npos) << seats;
    EXPECT_NE(seats[1].get<std::string>().find("上铺"), std::string::npos) << seats;
}

TEST_F(GrabSite, AMissingCompanionFailsTheTaskNamingThem) {
    Boot(FamilyScenario({Train("G1", {{"O", "有"}})}));
    std::vector<PassengerRecord> list;
    ASSERT_TRUE(m_client->LoadPassengers(list).ok);
    TaskRow row = Row("G1", {"二等座"});
    TaskPassenger stranger = Li();
    stranger.name = "赵六";
    stranger.documentNumber = "110101199404044444";
    row.passengers.insert(row.passengers.end(), {Li(), stranger});

    m_loop->Start({row});
    GrabRequest named = Family("G1");
    named.passengerName = "赵六";
    named.companions.clear();
    ASSERT_TRUE(m_events.WaitForLine(PassengerMissingLine(named)));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(Count(kConfirm), 0);
}

} // namespace
} // namespace ta::test
