// Today's two roads through the core, as a traveller walks them: log in by QR code or by
// password and SMS code, load the passengers, grab a ticket with the engine, cancel the order.
#include <regex>

#include "GrabTestKit.h"
#include "booking/today/TodayOrderSteps.h"
#include "grab/GrabTexts.h"

namespace ta::test {
namespace {

class TodayRoad : public GrabSite {
protected:
    enum class Road { Qr, Sms };

    // The practice site in today's protocol; G1's second class shows after two queries.
    // With `family` the account also lists 李四, ordered beside 张三.
    void BootToday(Road road, bool slide = false, bool family = false) {
        ASSERT_TRUE(m_sim.Ok());
        nlohmann::json scenario = GrabScenario({Train("G1", {{"M", 0}, {"O", 0}})});
        scenario["trains"][0]["releases"] = {{{"afterQueries", 2}, {"seats", {{"O", 3}}}}};
        scenario["today"] = true;
        scenario["slidePasscode"] = slide;
        if (family)
            scenario["accounts"][0]["passengers"].push_back(
                {{"passenger_name", "李四"}, {"passenger_id_no", "110101199202022222"}});
        ASSERT_TRUE(m_sim.LoadScenario(scenario));
        m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
        std::vector<PassengerRecord> passengers;
        ASSERT_NO_FATAL_FAILURE(LogInToday(*m_client, m_sim, passengers,
                                           road == Road::Qr ? TodayLogin::Qr : TodayLogin::Sms));
        ASSERT_EQ(passengers.size(), family ? 2u : 1u);
        m_idNumber = passengers[0].passenger_id_no;
        if (family)
            m_companion = Adult("李四", passengers[1].passenger_id_no);
        Settings settings;
        m_sms = std::make_unique<SmsGateway>(settings);
        m_loop = std::make_unique<GrabLoop>(*m_client, *m_sms, m_smsChoice, m_events, Today(),
                                            FastPauses());
        m_sim.ClearLog();
    }

    TaskRow TodayRow() {
        TaskRow row = Row("G1", {"二等座"});
        row.passengers.front().documentNumber = m_idNumber; // as the list showed it: masked
        return row;
    }

    GrabRequest Named() { return RequestOf(TodayRow()); }

    void GrabAndCancel() {
        m_loop->Start({TodayRow()});
        ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named())));
        ASSERT_TRUE(WaitForWorkersToEnd());
        EXPECT_EQ(Count("/otn/leftTicket/queryG"), 3);
        EXPECT_EQ(Count("/otn/basedata/log"), 1);
        const nlohmann::json orders = m_sim.Orders();
        ASSERT_EQ(orders.size(), 1u);
        const std::string sequence = orders[0].value("sequence_no", "");
        const UnfinishedOrders unfinished = m_client->QueryUnfinishedOrders();
        ASSERT_EQ(unfinished.kind, UnfinishedKind::Orders);
        EXPECT_NE(unfinished.answer.find(sequence), std::string::npos);
        ASSERT_TRUE(m_client->CancelOrder(sequence).ok);
        EXPECT_EQ(m_sim.Orders()[0].value("status", ""), "cancelled");
    }

    std::string m_idNumber;
    // Filled by BootToday when family is true; otherwise it stays empty.
    TaskPassenger m_companion;
};

TEST_F(TodayRoad, QrLoginThenAGrabbedAndCancelledOrder) {
    BootToday(Road::Qr);
    GrabAndCancel();
}

TEST_F(TodayRoad, SmsLoginThenAGrabbedAndCancelledOrder) {
    BootToday(Road::Sms);
    GrabAndCancel();
}

// Both passengers of the task go in one order, each masked as listed with their allEncStr.
TEST_F(TodayRoad, AFamilyIsOrderedTogether) {
    BootToday(Road::Qr, /*slide=*/false, /*family=*/true);
    TaskRow row = TodayRow();
    row.passengers.push_back(m_companion);
    m_loop->Start({row});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(RequestOf(row))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    const nlohmann::json orders = m_sim.Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["passengers"], (nlohmann::json{"张三", "李四"}));
    const auto tickets =
        FormValues("/otn/confirmPassenger/confirmSingleForQueue", "passengerTicketStr");
    ASSERT_EQ(tickets.size(), 1u);
    const std::regex twoEntries("O,0,1,张三,1,1101\\*+237,[^,]*,N,[0-9a-f]+_"
                                "O,0,1,李四,1,1101\\*+222,[^,]*,N,[0-9a-f]+");
    EXPECT_TRUE(std::regex_match(tickets[0], twoEntries)) << tickets[0];
}

// After a login the passenger list failed to load once (the site answered 500): the order loads
// it again and goes through, rather than taking the passenger for missing and ending the task to
// be looked up with no order sent.
TEST_F(TodayRoad, APassengerListThatFailedToLoadIsLoadedAgainForTheOrder) {
    BootToday(Road::Qr);
    m_client->ExpectPassengers();
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/getPassengerDTOs"}, {"status", 500}, {"count", 1}}));
    std::vector<PassengerRecord> failed;
    ASSERT_FALSE(m_client->LoadPassengers(failed).ok);
    m_sim.ClearLog();
    m_loop->Start({TodayRow()});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named())));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(Count("/otn/confirmPassenger/getPassengerDTOs"), 1);
    EXPECT_EQ(m_sim.Orders().size(), 1u);
    const std::vector<std::string> statuses = m_events.Statuses(1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), std::string("待查看")), 0);
}

TEST_F(TodayRoad, AnOrderPageAskingForTheSlideEndsTheTaskWithOneMessage) {
    BootToday(Road::Sms, /*slide=*/true);
    m_loop->Start({TodayRow()});
    ASSERT_TRUE(m_events.WaitForLine(std::string(kSlidePasscodeStop)));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(m_events.Lines(std::string(kSlidePasscodeStop)), 1);
    // The order page is opened once and not tried again, and the task stops before checkOrderInfo,
    // so the simulator holds no order.
    EXPECT_EQ(Count("/otn/confirmPassenger/initDc"), 1);
    EXPECT_EQ(Count("/otn/confirmPassenger/checkOrderInfo"), 0);
    EXPECT_TRUE(m_sim.Orders().empty());
}

} // namespace
} // namespace ta::test
