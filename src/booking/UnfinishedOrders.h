#pragma once
// Reading the unfinished-order answer as one of its kinds: only the site's own "nothing here"
// says the account has no order; a lost login or a failed request must not look like one.

#include <optional>
#include <string>
#include <string_view>

namespace ta {

enum class UnfinishedKind {
    Orders,    // the answer holds an order list
    Queued,    // an order placed but still in the site's queue: no list yet, and no failure
    None,      // the site's own answer that there is no unfinished order
    LoggedOut, // the login is gone (its page, or the site's message saying so)
    Refused,   // the site's message (in `message`)
    NoAnswer,  // nothing came
    NotOrders, // an answer that is no order information (an error page, anything else)
};

struct UnfinishedOrders {
    UnfinishedKind kind = UnfinishedKind::NoAnswer;
    std::string answer{};  // the decoded answer: the orders are read from it
    std::string message{}; // the site's message, when it gave one
    long httpStatus = 0;   // the answer's HTTP status (0: none came)
};

// Reads a decoded answer that came with `httpStatus`.
UnfinishedOrders ReadUnfinishedOrders(std::string answer, long httpStatus);

// What the answer says of the account's unpaid-order hold: true when it lists an order or one
// still in the site's queue, false when the site answers that there is none, nullopt when it
// says nothing (no answer, an error page).
std::optional<bool> UnpaidHoldOf(std::string_view answer);

} // namespace ta
