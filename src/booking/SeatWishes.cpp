/*
 * Builds the passenger strings of an order and works out which seat and berth wishes can go with
 * its confirmation. PassengersOf flattens a request into the list that the string builders and
 * PlanWishes take. ReadChoiceOffer turns the checkOrderInfo answer into the offer against which
 * PlanWishes tests the wishes. A wish that cannot be sent does not fail the order: it is dropped
 * and noted.
 */
#include "booking/SeatWishes.h"

#include <algorithm>
#include <array>

#include "booking/OrderSteps.h"
#include "booking/SeatCodes.h"
#include "text/TextOps.h"

namespace ta {

namespace {

bool HighSpeed(std::string_view trainCode) {
    return !trainCode.empty() &&
           (trainCode[0] == 'G' || trainCode[0] == 'D' || trainCode[0] == 'C');
}

// "Y" in the answer's key; the site writes "canChooseSeats":"Y".
bool Yes(std::string_view answer, std::string_view key) {
    return TextBetween(answer, std::string(key) + "\":\"", "\"") == "Y";
}

// choose_seats: one token per passenger who chose. Two passengers may want the same letter: the
// second gets it in the other row. False when a letter does not fit the class or is wanted by
// more than two.
bool ChooseSeats(const std::vector<OrderPassenger>& passengers, std::string_view letters,
                 std::string& out) {
    std::vector<std::string> tokens;
    for (const OrderPassenger& p : passengers) {
        if (p.seatWish.empty())
            continue;
        // A wish is a row digit and a letter, such as "1A". With no letters for the class, every
        // wish fails here.
        if (p.seatWish.size() != 2 || (p.seatWish[0] != '1' && p.seatWish[0] != '2') ||
            letters.find(p.seatWish[1]) == std::string_view::npos)
            return false;
        std::string token = p.seatWish;
        // A taken seat moves to the other row: of two "1A" wishes the second becomes "2A". A third
        // also turns into "2A", finds it taken and makes the whole choice fail.
        if (std::find(tokens.begin(), tokens.end(), token) != tokens.end())
            token[0] = token[0] == '1' ? '2' : '1';
        if (std::find(tokens.begin(), tokens.end(), token) != tokens.end())
            return false;
        tokens.push_back(std::move(token));
    }
    // The result is written only once every wish has found its place, in the order of the
    // passengers.
    for (const std::string& token : tokens)
        out += token;
    return true;
}

} // namespace

std::vector<OrderPassenger> PassengersOf(const GrabRequest& r) {
    std::vector<OrderPassenger> passengers{OrderPassenger{r.passengerName, r.passengerType,
                                                          r.ticketType, r.idType, r.idNumber,
                                                          r.seatWish, r.berthWish}};
    passengers.insert(passengers.end(), r.companions.begin(), r.companions.end());
    return passengers;
}

// Only the companions need a search: when the first passenger is the student, the fallback already
// returns the student type.
std::string OrderTicketType(const GrabRequest& request) {
    for (const OrderPassenger& p : request.companions)
        if (p.ticketType == kStudentTicketType)
            return p.ticketType;
    return request.ticketType;
}

std::string PassengerNames(const GrabRequest& request) {
    std::string names = request.passengerName;
    for (const OrderPassenger& p : request.companions)
        names += "、" + p.passengerName;
    return names;
}

std::string PassengerTicketStrOf(std::string_view seatType,
                                 const std::vector<OrderPassenger>& passengers) {
    std::string out;
    for (const OrderPassenger& p : passengers) {
        // The "_" goes between entries here, while each OldPassengerStr entry brings its own at
        // the end.
        if (!out.empty())
            out += '_';
        out += PassengerTicketStr(seatType, p.ticketType, p.passengerName, p.idType, p.idNumber);
    }
    return out;
}

std::string OldPassengerStrOf(const std::vector<OrderPassenger>& passengers) {
    std::string out;
    for (const OrderPassenger& p : passengers)
        out += OldPassengerStr(p.passengerName, p.idType, p.idNumber, p.passengerType);
    return out;
}

ChoiceOffer ReadChoiceOffer(std::string_view answer) {
    ChoiceOffer offer;
    offer.seats = Yes(answer, "canChooseSeats");
    offer.seatCodes = TextBetween(answer, "choose_Seats\":\"", "\"");
    offer.beds = Yes(answer, "canChooseBeds");
    offer.middle = Yes(answer, "isCanChooseMid");
    return offer;
}

std::string_view SeatLettersOf(std::string_view seatTypeCode) {
    if (seatTypeCode == "9" || seatTypeCode == "P")
        return "ACF";
    if (seatTypeCode == "M")
        return "ACDF";
    if (seatTypeCode == "O")
        return "ABCDF";
    return {};
}

// Seat and berth wishes are judged apart, so one kind can be sent while the other is dropped.
// Within a kind it is all or nothing, and one note covers both.
WishPlan PlanWishes(const std::vector<OrderPassenger>& passengers, std::string_view seatType,
                    std::string_view trainCode, const ChoiceOffer& offer) {
    WishPlan plan;
    bool dropped = false;
    const bool seatWishes =
        std::any_of(passengers.begin(), passengers.end(),
                    [](const OrderPassenger& p) { return !p.seatWish.empty(); });
    if (seatWishes) {
        // The seat type must be among the offered codes, as "O" is in "MO". The empty test is
        // needed because find of an empty text succeeds in any string.
        const bool allowed = HighSpeed(trainCode) && offer.seats && !seatType.empty() &&
                             offer.seatCodes.find(seatType) != std::string::npos;
        // One wish that does not fit gives up the seat choice of the whole order, so no partial
        // list of tokens is sent.
        if (!allowed || !ChooseSeats(passengers, SeatLettersOf(seatType), plan.chooseSeats)) {
            plan.chooseSeats.clear();
            dropped = true;
        }
    }
    // Lower, middle, upper: the site reads how many of each, not whose.
    std::array<int, 3> berths{};
    bool berthWishes = false;
    bool unknownBerth = false;
    for (const OrderPassenger& p : passengers) {
        if (p.berthWish.empty())
            continue;
        berthWishes = true;
        if (p.berthWish == "下铺")
            ++berths[0];
        else if (p.berthWish == "中铺")
            ++berths[1];
        else if (p.berthWish == "上铺")
            ++berths[2];
        else
            unknownBerth = true;
    }
    if (berthWishes) {
        // A middle berth needs its own permission besides offer.beds. An unknown berth text drops
        // all berth wishes, and seatDetailType then keeps its default "000".
        if (offer.beds && (berths[1] == 0 || offer.middle) && !unknownBerth) {
            plan.seatDetailType.clear();
            // Two lower berths and one upper give "201". Each count must stay below ten to fit one
            // digit; kMostOrderPassengers is 5.
            for (int n : berths)
                plan.seatDetailType += static_cast<char>('0' + n);
        } else {
            dropped = true;
        }
    }
    if (dropped)
        plan.note = kNoSeatChoiceText;
    return plan;
}

} // namespace ta
