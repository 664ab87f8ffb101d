#pragma once
// The one order pipeline of both protocols: checkUser to resultOrderForDcQueue, a stage per step
// of the site, each request asked of the session's dialect. A stage ends the pipeline with an
// outcome or lets the next one go on.

#include <optional>
#include <stop_token>
#include <string>

#include "booking/BookingClient.h"
#include "booking/GrabRequest.h"
#include "booking/OrderSteps.h"
#include "booking/SiteDialect.h"

namespace ta {

class OrderPipeline {
public:
    // `backTrainDate` is yyyy-MM-dd; the request is filled as the steps go.
    OrderPipeline(BookingClient& client, GrabRequest& request, std::string backTrainDate,
                  std::stop_token stop);
    OrderOutcome Run();

private:
    // How a stage ends the pipeline; nullopt lets the next stage go on.
    using Ending = std::optional<OrderOutcome>;

    Ending CheckLogin();
    Ending ComposePassengers();
    Ending SubmitRequest();
    Ending OpenOrderPage();
    Ending CheckOrder();
    Ending CountQueue();
    // Releases the turn once the site has taken the order from its page.
    Ending Confirm(BookingClient::OrderTurn& turn);
    OrderOutcome AwaitOrder();

    // A step that read its answer: when it passed, the pipeline goes on unless stopped.
    Ending StepEnd(std::string_view step, const StepResult& read) const;
    std::string Exchange(const SiteRequest& request);

    BookingClient& m_client;
    const SiteDialect& m_dialect;
    GrabRequest& m_request;
    std::string m_backTrainDate;
    std::stop_token m_stop;
    PassengerForm m_passengers;
};

} // namespace ta
