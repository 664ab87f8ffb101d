#pragma once
// What a 候补 submission takes and gives back.

#include <optional>
#include <string>
#include <vector>

#include "booking/GrabRequest.h"
#include "booking/today/WaitlistAnswers.h"
#include "booking/today/WaitlistForms.h"

namespace ta {

struct WaitlistRequest {
    WaitlistTrain first;              // the queried train and the seat type waited for
    std::vector<WaitlistTrain> plans; // other trains or dates of the same route
    std::vector<OrderPassenger> passengers;
    int deadlineMinutes = 0; // before departure; 0: the latest the site offers
    bool acceptNoSeat = false;
};

struct WaitlistOutcome {
    WaitlistRefusal refusal = WaitlistRefusal::None;
    std::string siteText;
    // confirmHB was sent: without a reserve number the 候补 may still exist (the account's list
    // says).
    bool confirmSent = false;
    std::string reserveNo;
    int deadlineMinutes = 0;
    WaitlistOdds odds;
    // The prepayment page's figures (payOrderInit), when it answered.
    std::optional<WaitlistPrepay> prepay;

    bool Submitted() const { return refusal == WaitlistRefusal::None && !reserveNo.empty(); }
    // What the log and the row say: the reserve number and the chance, or the refusal in plain
    // words.
    std::string Text() const;
};

} // namespace ta
