#pragma once
// What the simulator received, read from its request log, and a simulator with a client on it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SimServer.h"
#include "booking/BookingClient.h"
#include "net/CookieJar.h"

namespace ta::test {

struct Wire {
    std::string method, path, query, body;
    std::vector<std::pair<std::string, std::string>> headers, form, queryFields;
    long long timeMs = 0;

    // Value of a header (names without regard to case); empty when absent.
    std::string Header(const std::string& name) const;
    std::vector<std::string> FormKeys() const;
    std::string Form(const std::string& key) const;
};

std::vector<Wire> Requests(SimServer& sim, const std::string& pathPrefix = {});

// The scenario of these tests: account demo whose password holds form characters, an adult and
// a student passenger, G1 VNP->AOH every day, one past order.
nlohmann::json BookingScenario();

inline constexpr const char* kPassword = "p&w=1+2%3";

// An order's requests on each road: today's browser reports the queued order (basedata/log)
// after the confirmation, before it polls.
inline const std::vector<std::string> kOrderSteps2018 = {
    "/otn/login/checkUser",
    "/otn/leftTicket/submitOrderRequest",
    "/otn/confirmPassenger/initDc",
    "/otn/confirmPassenger/checkOrderInfo",
    "/otn/confirmPassenger/getQueueCount",
    "/otn/confirmPassenger/confirmSingleForQueue",
    "/otn/confirmPassenger/queryOrderWaitTime",
    "/otn/confirmPassenger/resultOrderForDcQueue",
};
inline const std::vector<std::string> kOrderStepsToday = {
    "/otn/login/checkUser",
    "/otn/leftTicket/submitOrderRequest",
    "/otn/confirmPassenger/initDc",
    "/otn/confirmPassenger/checkOrderInfo",
    "/otn/confirmPassenger/getQueueCount",
    "/otn/confirmPassenger/confirmSingleForQueue",
    "/otn/basedata/log",
    "/otn/confirmPassenger/queryOrderWaitTime",
    "/otn/confirmPassenger/resultOrderForDcQueue",
};

// One simulator serves every test of a suite (starting and stopping one takes seconds); each
// test loads the scenario afresh, which resets the site, and gets a cookie jar of its own.
class BookingSite : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    BookingSite() : m_sim(*s_sim) {}
    void SetUp() override;

    // Fetches a captcha and logs the client in with its right answer.
    void LogIn();
    // Today's road: the password and SMS login of the passport, then the passenger list (which
    // today's order sends back masked, with its allEncStr).
    void LogInToday();
    // A request for G1 on `date` built from a task of one passenger (given in the texts of the
    // task list) and the queried train.
    GrabRequest OrderFor(const std::string& passengerItem, const std::string& ticketTypeItem,
                         const std::string& document, const std::string& seatType);

    void ExpectAjaxHeaders(const Wire& wire) const;

    static inline SimServer* s_sim = nullptr;
    SimServer& m_sim;
    CookieJar m_jar;
    std::unique_ptr<BookingClient> m_client;
    std::string m_date;
};

} // namespace ta::test
