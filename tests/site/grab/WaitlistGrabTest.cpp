// The grab task's 候补 on today's road against the practice site: submitted once when the wanted
// seats sell out, one unpaid per account, watched until honoured (the task is done with its
// order) or cancelled when the grab wins; refusals told by kind; never on the 2018 road.
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "GrabTestKit.h"
#include "booking/today/WaitlistSubmit.h"
#include "cli/CliCommands.h"
#include "grab/GrabTexts.h"

namespace ta::test {
namespace {

// The window's side of the 候补: every state reported and every offer to cancel.
class WaitlistEvents : public RecordingEvents {
public:
    void ShowWaitlist(int taskId, const WaitlistState& state) override {
        {
            std::lock_guard lock(m_mutex);
            m_states[taskId].push_back(state);
        }
        m_changed.notify_all();
    }
    void WaitlistCancelOffered(int taskId, const std::string& reserveNo) override {
        {
            std::lock_guard lock(m_mutex);
            m_offers.emplace_back(taskId, reserveNo);
        }
        m_changed.notify_all();
    }
    // The last state of task `taskId` once it has `status` (nullopt after 20 s).
    std::optional<WaitlistState> WaitFor(int taskId, WaitlistStatus status) {
        std::unique_lock lock(m_mutex);
        std::optional<WaitlistState> found;
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            const auto& states = m_states[taskId];
            if (!states.empty() && states.back().status == status)
                found = states.back();
            return found.has_value();
        });
        return found;
    }
    // The first of `taskIds` whose 候补 reaches `status` (0 after 20 s).
    int WaitForAny(const std::vector<int>& taskIds, WaitlistStatus status) {
        std::unique_lock lock(m_mutex);
        int found = 0;
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const int id : taskIds) {
                const auto& states = m_states[id];
                if (!states.empty() && states.back().status == status)
                    found = id;
            }
            return found != 0;
        });
        return found;
    }
    std::vector<WaitlistState> States(int taskId) {
        std::lock_guard lock(m_mutex);
        return m_states[taskId];
    }
    std::vector<std::pair<int, std::string>> Offers() {
        std::lock_guard lock(m_mutex);
        return m_offers;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, std::vector<WaitlistState>> m_states;
    std::vector<std::pair<int, std::string>> m_offers;
};

constexpr const char* kConfirmHB = "/otn/afterNate/confirmHB";

class WaitlistGrab : public ::testing::Test {
protected:
    // Today's practice site with G1 and G2 whose seats are sold out, logged in by password and
    // SMS code; `change` adjusts the scenario first.
    void Boot(const std::function<void(nlohmann::json&)>& change = {}) {
        ASSERT_TRUE(m_sim.Ok());
        nlohmann::json scenario =
            GrabScenario({Train("G1", {{"M", 0}, {"O", 0}}), Train("G2", {{"M", 0}, {"O", 0}})});
        scenario["today"] = true;
        if (change)
            change(scenario);
        ASSERT_TRUE(m_sim.LoadScenario(scenario));
        m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
        std::vector<PassengerRecord> passengers;
        ASSERT_NO_FATAL_FAILURE(LogInToday(*m_client, m_sim, passengers));
        m_idNumber = passengers.at(0).passenger_id_no;
        if (passengers.size() > 1)
            m_companionIdNumber = passengers[1].passenger_id_no;
        Settings settings;
        m_sms = std::make_unique<SmsGateway>(settings);
        GrabPauses pauses = FastPauses();
        pauses.waitlistWatchEvery = std::chrono::milliseconds(100);
        m_loop =
            std::make_unique<GrabLoop>(*m_client, *m_sms, m_smsChoice, m_events, Today(), pauses);
        m_loop->Login().LoggedIn();
        m_sim.ClearLog();
    }

    void TearDown() override { m_loop.reset(); }

    TaskRow WaitRow(const std::string& train, WaitlistMode mode = WaitlistMode::WhenSoldOut) {
        TaskRow row = Row(train, {"二等座"});
        row.passengers.front().documentNumber = m_idNumber;
        row.waitlist.mode = mode;
        return row;
    }

    // The 候补 of G1's second class for the task's passengers, submitted by the client alone.
    WaitlistOutcome SubmitG1(int deadlineMinutes = 0, bool family = false) {
        TrainRow train;
        EXPECT_TRUE(m_client->QueryTrain(0, Today(3), "VNP", "AOH", "G1", train).Found());
        TaskRow row = WaitRow("G1");
        if (family)
            row.passengers.push_back(Adult("李四", m_companionIdNumber));
        WaitlistRequest request;
        request.first = WaitlistTrain{train.secretStr, "O"};
        request.passengers = PassengersOf(RequestOf(row));
        request.deadlineMinutes = deadlineMinutes;
        return m_client->SubmitWaitlist(request);
    }

    int Count(const std::string& path) {
        int count = 0;
        for (const auto& entry : m_sim.RequestLog(path))
            count += entry["path"] == path ? 1 : 0;
        return count;
    }
    bool WaitForWorkersToEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_loop->ActiveWorkers() != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // The practice site's 候补 of the account, newest last.
    nlohmann::json SiteWaitlist() {
        return nlohmann::json::parse(m_sim.Control("GET", "/sim/waitlist"), nullptr, false);
    }

    SimServer m_sim;
    CookieJar m_jar;
    std::unique_ptr<BookingClient> m_client;
    std::unique_ptr<SmsGateway> m_sms;
    SmsChoice m_smsChoice;
    WaitlistEvents m_events;
    std::unique_ptr<GrabLoop> m_loop;
    std::string m_idNumber;
    std::string m_companionIdNumber;
};

// The whole road: sold out → one 候补, to prepay; prepaid → 候补中 while the grab queries on;
// honoured → the task is 成功 with the order the site made, and its grab ends.
TEST_F(WaitlistGrab, SoldOutSeatsGetOneWaitlistThatEndsTheTaskWhenHonoured) {
    Boot();
    m_loop->Start({WaitRow("G1")});
    const auto unpaid = m_events.WaitFor(1, WaitlistStatus::Unpaid);
    ASSERT_TRUE(unpaid.has_value());
    EXPECT_TRUE(std::regex_match(unpaid->reserveNo, std::regex("EH[0-9]{16}")))
        << unpaid->reserveNo;
    EXPECT_EQ(unpaid->successRate, "55");
    EXPECT_FALSE(unpaid->queueInfo.empty());
    EXPECT_FALSE(unpaid->prepayBy.empty());
    EXPECT_FALSE(unpaid->prepayAmount.empty());
    ASSERT_TRUE(
        m_sim.WaitForRequests("/otn/leftTicket/queryG", Count("/otn/leftTicket/queryG") + 3));
    EXPECT_TRUE(m_loop->IsRunning(1)); // the grab goes on beside its 候补

    ASSERT_FALSE(m_sim
                     .Control("POST", "/sim/waitlist/pay",
                              nlohmann::json{{"reserve_no", unpaid->reserveNo}}.dump())
                     .empty());
    ASSERT_TRUE(m_events.WaitFor(1, WaitlistStatus::Queued).has_value());
    ASSERT_FALSE(m_sim
                     .Control("POST", "/sim/waitlist/honour",
                              nlohmann::json{{"reserve_no", unpaid->reserveNo}}.dump())
                     .empty());
    const auto honoured = m_events.WaitFor(1, WaitlistStatus::Honoured);
    ASSERT_TRUE(honoured.has_value());
    ASSERT_TRUE(WaitForWorkersToEnd());
    const nlohmann::json orders = m_sim.Orders();
    ASSERT_EQ(orders.size(), 1u) << orders.dump();
    EXPECT_EQ(honoured->orderNumber, orders[0].value("sequence_no", ""));
    EXPECT_FALSE(honoured->orderNumber.empty());
    ASSERT_TRUE(m_events.WaitForStatusContaining(1, "成功：" + honoured->orderNumber));
    // One 候补 for the task, whatever the passes since.
    EXPECT_EQ(Count(kConfirmHB), 1);
    EXPECT_EQ(Count("/otn/confirmPassenger/confirmSingleForQueue"), 0);
}

// The 2024 sequence, step by step in the browser's order, ends in a reserve number.
TEST_F(WaitlistGrab, TheBrowsersSequenceGivesAReserveNumber) {
    Boot();
    const WaitlistOutcome outcome = SubmitG1();
    ASSERT_TRUE(outcome.Submitted()) << outcome.Text();
    EXPECT_EQ(outcome.deadlineMinutes, 20); // the latest the site offers
    std::vector<std::string> paths;
    for (const auto& entry : m_sim.RequestLog())
        if (entry["path"] != "/otn/leftTicket/queryG")
            paths.push_back(entry["path"]);
    const std::vector<std::string> sequence = {"/otn/afterNate/chechFace",
                                               "/otn/login/checkUser",
                                               "/otn/afterNate/submitOrderRequest",
                                               "/otn/view/lineUp_toPay.html",
                                               "/otn/login/conf",
                                               "/otn/confirmPassenger/getPassengerDTOs",
                                               "/otn/afterNate/passengerInitApi",
                                               "/otn/afterNate/querySuccessRate",
                                               "/otn/afterNate/getQueueNum",
                                               "/otn/afterNate/confirmHB",
                                               "/otn/afterNate/queryQueue",
                                               "/otn/view/lineUp_payConfirm.html",
                                               "/otn/afterNatePay/payOrderInit"};
    EXPECT_EQ(paths, sequence);
    for (const auto& entry : m_sim.RequestLog())
        EXPECT_FALSE(entry.contains("refused") && !entry["refused"].is_null()) << entry.dump();
    // The account's lists and hb-status's reading of them.
    const WaitlistOrderList unpaid = m_client->QueryUnpaidWaitlist();
    ASSERT_TRUE(unpaid.ok) << unpaid.siteText;
    ASSERT_EQ(unpaid.orders.size(), 1u);
    EXPECT_EQ(unpaid.orders[0].reserveNo, outcome.reserveNo);
    EXPECT_EQ(unpaid.orders[0].standing, WaitlistStanding::AwaitingPrepay);
    m_sim.Control("POST", "/sim/waitlist/pay",
                  nlohmann::json{{"reserve_no", outcome.reserveNo}}.dump());
    const WaitlistOrderList waiting = m_client->QueryWaitlistOrders(true, Today(), Today(22));
    ASSERT_TRUE(waiting.ok) << waiting.siteText;
    ASSERT_EQ(waiting.orders.size(), 1u);
    EXPECT_EQ(waiting.orders[0].standing, WaitlistStanding::Waiting);
    ASSERT_FALSE(waiting.orders[0].needs.empty());
    EXPECT_EQ(waiting.orders[0].needs[0].trainCode, "G1");
    std::string siteText;
    EXPECT_TRUE(m_client->CancelWaitlist(outcome.reserveNo, siteText)) << siteText;
    const WaitlistOrderList processed = m_client->QueryWaitlistOrders(false, Today(), Today(22));
    ASSERT_TRUE(processed.ok) << processed.siteText;
    ASSERT_EQ(processed.orders.size(), 1u);
    EXPECT_EQ(processed.orders[0].standing, WaitlistStanding::Cancelled);
    EXPECT_FALSE(m_client->CancelWaitlist(outcome.reserveNo, siteText));
}

// ticket-cli hb-status logs in by QR code and lists the account's 候补: the unpaid one, then the
// same one waiting once prepaid.
TEST_F(WaitlistGrab, HbStatusListsTheAccountsWaitlist) {
    Boot();
    const WaitlistOutcome outcome = SubmitG1();
    ASSERT_TRUE(outcome.Submitted()) << outcome.Text();
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("ta-hb-qr-" + std::to_string(::getpid()));
    const auto run = [&](std::string& out) {
        std::filesystem::remove(png);
        m_sim.ClearLog();
        std::ostringstream o, e;
        auto cli = std::async(std::launch::async, [&] {
            return RunCli({"hb-status", "--png", png.string(), "--origin", m_sim.Origin()}, o, e);
        });
        EXPECT_TRUE(m_sim.WaitForRequests("/passport/web/checkqr", 1, 20000));
        m_sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
        EXPECT_TRUE(m_sim.WaitForRequests("/passport/web/checkqr", 2, 20000));
        m_sim.Control("POST", "/sim/qr/confirm", "{}");
        const int code = cli.get();
        out = o.str();
        std::filesystem::remove(png);
        return code == 0 ? std::string{} : e.str();
    };
    std::string out;
    ASSERT_EQ(run(out), "");
    EXPECT_NE(out.find("list\treserveNo\torder\tstate\t"), std::string::npos) << out;
    EXPECT_NE(out.find("待支付\t" + outcome.reserveNo + "\t\t候补待支付\t"), std::string::npos)
        << out;
    m_sim.Control("POST", "/sim/waitlist/pay",
                  nlohmann::json{{"reserve_no", outcome.reserveNo}}.dump());
    ASSERT_EQ(run(out), "");
    EXPECT_NE(out.find("待兑现\t" + outcome.reserveNo + "\t\t候补中\t"), std::string::npos) << out;
    EXPECT_NE(out.find(" G1 二等座"), std::string::npos) << out;
}

// Every refusal the site gives a 候补 comes back by its kind, in plain words.
TEST_F(WaitlistGrab, EveryRefusalIsToldByKind) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        int deadline;
        bool family;
        bool submitTwice;
        WaitlistRefusal refusal;
        int confirmHBs; // sent in all, the refused one's included
    };
    const Case cases[] = {
        {"face check",
         [](nlohmann::json& s) {
             s["accounts"][0]["faceFlag"] = false;
             s["accounts"][0]["faceCheckCode"] = "14";
         },
         0, false, false, WaitlistRefusal::FaceCheck, 0},
        {"login not valid for 候补",
         [](nlohmann::json& s) { s["accounts"][0]["waitlistLoginLapses"] = 1; }, 0, false, false,
         WaitlistRefusal::LoginNotValid, 0},
        {"deadline not offered", {}, 45, false, false, WaitlistRefusal::DeadlineNotAllowed, 0},
        {"too many passengers",
         [](nlohmann::json& s) {
             s["waitlistMostPassengers"] = 1;
             s["accounts"][0]["passengers"].push_back(
                 {{"passenger_name", "李四"}, {"passenger_id_no", "110101199202022222"}});
         },
         0, true, false, WaitlistRefusal::TooMany, 1},
        {"seat closed for 候补",
         [](nlohmann::json& s) { s["trains"][0]["waitlistClosed"] = {"O"}; }, 0, false, false,
         WaitlistRefusal::TooMany, 0},
        {"an unpaid one already", {}, 0, false, true, WaitlistRefusal::UnpaidWaitlist, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot(c.change);
        if (c.submitTwice) {
            ASSERT_TRUE(SubmitG1().Submitted());
        }
        const WaitlistOutcome outcome = SubmitG1(c.deadline, c.family);
        EXPECT_EQ(outcome.refusal, c.refusal) << outcome.Text();
        EXPECT_FALSE(outcome.Submitted());
        EXPECT_FALSE(outcome.confirmSent); // refused: nothing may exist on the site
        EXPECT_NE(outcome.Text().find("候补未提交"), std::string::npos) << outcome.Text();
        EXPECT_EQ(Count(kConfirmHB), c.confirmHBs);
        m_loop.reset();
    }
}

// Two tasks whose seats are sold out: the account holds one unpaid 候补 at a time, so the second
// task submits only once the first is prepaid.
TEST_F(WaitlistGrab, OneUnpaidWaitlistPerAccount) {
    Boot();
    m_loop->Start({WaitRow("G1"), WaitRow("G2")});
    // Whichever task's worker got there first.
    const int firstTask = m_events.WaitForAny({1, 2}, WaitlistStatus::Unpaid);
    ASSERT_NE(firstTask, 0);
    const std::optional<WaitlistState> first = m_events.WaitFor(firstTask, WaitlistStatus::Unpaid);
    ASSERT_TRUE(first.has_value());
    const int secondTask = 3 - firstTask;
    ASSERT_TRUE(
        m_sim.WaitForRequests("/otn/leftTicket/queryG", Count("/otn/leftTicket/queryG") + 6));
    EXPECT_EQ(Count(kConfirmHB), 1);
    EXPECT_EQ(Count("/otn/afterNate/chechFace"), 1);
    EXPECT_TRUE(m_events.States(secondTask).empty());

    m_sim.Control("POST", "/sim/waitlist/pay",
                  nlohmann::json{{"reserve_no", first->reserveNo}}.dump());
    const auto second = m_events.WaitFor(secondTask, WaitlistStatus::Unpaid);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second->reserveNo, first->reserveNo);
    EXPECT_EQ(Count(kConfirmHB), 2);
}

// The grab wins while the 候补 waits: with the setting it is cancelled at once (its prepayment
// goes back), without it the window is offered the cancel.
class WaitlistGrabWins : public WaitlistGrab, public ::testing::WithParamInterface<bool> {};

TEST_P(WaitlistGrabWins, TheWaitlistIsCancelledOrOffered) {
    const bool atOnce = GetParam();
    Boot();
    m_loop->Waitlist().SetCancelOnGrabWin(atOnce);
    m_loop->Start({WaitRow("G1")});
    const auto unpaid = m_events.WaitFor(1, WaitlistStatus::Unpaid);
    ASSERT_TRUE(unpaid.has_value());
    ASSERT_TRUE(m_sim.Release({{"train", "G1"}, {"date", Today(3)}, {"seats", {{"O", 2}}}}));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(RequestOf(WaitRow("G1")))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    if (atOnce) {
        ASSERT_TRUE(m_events.WaitFor(1, WaitlistStatus::Cancelled).has_value());
        EXPECT_EQ(Count("/otn/afterNateOrder/cancelWaitingHOrder"), 1);
        const std::string site = SiteWaitlist().dump();
        EXPECT_NE(site.find("已取消"), std::string::npos) << site;
        EXPECT_TRUE(m_events.Offers().empty());
    } else {
        EXPECT_EQ(Count("/otn/afterNateOrder/cancelWaitingHOrder"), 0);
        ASSERT_EQ(m_events.Offers().size(), 1u);
        EXPECT_EQ(m_events.Offers()[0].second, unpaid->reserveNo);
        std::string siteText;
        EXPECT_TRUE(m_client->CancelWaitlist(unpaid->reserveNo, siteText)) << siteText;
    }
}

INSTANTIATE_TEST_SUITE_P(Setting, WaitlistGrabWins, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AtOnce" : "Offered"; });

// The 2018 road has no 候补: a sold-out task only grabs, and an 只候补 task ends saying why.
class WaitlistOldRoad : public GrabSite {};

TEST_F(WaitlistOldRoad, NothingIsSubmittedOnThe2018Road) {
    Boot(GrabScenario({Train("G1", {{"M", 0}, {"O", 0}})}));
    TaskRow soldOut = Row("G1", {"二等座"});
    soldOut.waitlist.mode = WaitlistMode::WhenSoldOut;
    TaskRow only = Row("G1", {"一等座"});
    only.waitlist.mode = WaitlistMode::Only;
    m_loop->Start({soldOut, only});
    ASSERT_TRUE(m_events.WaitForStatusContaining(2, "没有候补"));
    ASSERT_TRUE(m_sim.WaitForRequests(kQuery, 5));
    EXPECT_TRUE(m_loop->IsRunning(1));
    EXPECT_TRUE(m_sim.RequestLog("/otn/afterNate").empty());
}

} // namespace
} // namespace ta::test
