#pragma once
// The passengers of one order and their seat wishes: the passenger strings of several
// passengers, what checkOrderInfo allows to be chosen, and the choose_seats and seatDetailType
// values sent with the confirmation.

#include <string>
#include <string_view>
#include <vector>

#include "booking/GrabRequest.h"

namespace ta {

// The site takes at most this many passengers in one order.
inline constexpr std::size_t kMostOrderPassengers = 5;

// Logged once per task when its wishes could not be sent.
inline constexpr const char* kNoSeatChoiceText = "本车次不支持选座，座位由系统分配";

// Every passenger of the request in order: the first from its own fields, then the companions.
std::vector<OrderPassenger> PassengersOf(const GrabRequest& request);
// The ticket type that decides the order's purpose code: a student ticket among the passengers
// makes it a student order (the site sells the others in it too).
std::string OrderTicketType(const GrabRequest& request);
// "、"-joined names of every passenger.
std::string PassengerNames(const GrabRequest& request);

// One passengerTicketStr entry per passenger joined by "_"; one oldPassengerStr entry (ending in
// "_") per passenger. For one passenger these are PassengerTicketStr and OldPassengerStr.
std::string PassengerTicketStrOf(std::string_view seatType,
                                 const std::vector<OrderPassenger>& passengers);
std::string OldPassengerStrOf(const std::vector<OrderPassenger>& passengers);

// What a checkOrderInfo answer allows to be chosen for the seat type it checked.
struct ChoiceOffer {
    bool seats = false;    // canChooseSeats "Y"
    std::string seatCodes; // choose_Seats: the seat type codes that take seat letters
    bool beds = false;     // canChooseBeds "Y"
    bool middle = false;   // isCanChooseMid "Y"
};
ChoiceOffer ReadChoiceOffer(std::string_view checkOrderInfoAnswer);

// The letters of a seat type: A C F for 商务座/特等座, A C D F for 一等座, A B C D F for 二等座;
// empty for the others.
std::string_view SeatLettersOf(std::string_view seatTypeCode);

// The wishes as the confirmation sends them for `seatType` on `trainCode`.
struct WishPlan {
    std::string chooseSeats;            // "1A2A": one token per passenger who chose; empty: none
    std::string seatDetailType = "000"; // lower, middle and upper berths wanted
    std::string note;                   // kNoSeatChoiceText when a wish was dropped
};
WishPlan PlanWishes(const std::vector<OrderPassenger>& passengers, std::string_view seatType,
                    std::string_view trainCode, const ChoiceOffer& offer);

} // namespace ta
