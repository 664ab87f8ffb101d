#pragma once
// What became of one order: its kind, which callers decide by, and the text for the log.

#include <string>

namespace ta {

enum class OrderOutcomeKind {
    Ordered,          // the site confirmed the order: the request holds its number
    Refused,          // the site refused a step in its envelope (siteText, refusal)
    Failed,           // a step failed without the site's word (no answer, an odd one)
    LoginLost,        // the login is gone: nothing was ordered
    HandOver,         // only the site's browser page can go on (its slide check)
    PassengerMissing, // a passenger is not in the account's list, loaded whole: nothing was sent
    MayExist,         // confirmSingleForQueue went out but the order was not confirmed here:
                      // the traveller must look it up
    Stopped,          // the stop token ended the pipeline before the confirmation went out
    ClientRefused,    // the site refuses this client: the order page led to its error page
};

// What a refusal (OrderOutcomeKind::Refused) means beyond its text.
enum class OrderRefusal {
    None,
    UnpaidOrder,   // the account has an order to pay or cancel first
    BusyAtConfirm, // confirmSingleForQueue refused as 系统繁忙 (what the site answers clients it
                   // refuses, again and again)
    Other,
};

struct OrderOutcome {
    OrderOutcomeKind kind = OrderOutcomeKind::Failed;
    std::string result; // the failed step's text, for the log (empty when ordered)
    OrderRefusal refusal = OrderRefusal::None;
    std::string siteText{}; // the site's words of a refusal
    // confirmSingleForQueue was sent: from then on the order may be queued on the site.
    bool confirmSent = false;
    // The stop token was set when the pipeline ended (an order may still have been placed).
    bool stopped = false;

    bool Is(OrderOutcomeKind k) const { return kind == k; }
    bool Refused(OrderRefusal why) const {
        return kind == OrderOutcomeKind::Refused && refusal == why;
    }
};

} // namespace ta
