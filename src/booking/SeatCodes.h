#pragma once
// Seat type codes, ticket type codes and purpose codes of the order requests.

#include <string>
#include <string_view>

namespace ta {

// Seat type code of a seat name ("二等座" -> "O", the letter); empty for names without a code
// (无座, 其他, anything else). Whole-name match only.
std::string SeatCodeOf(std::string_view seatName);

// A seat count shows seats only when it is "有" or a number above 0. "*" (not on sale yet), ""
// (no such class), "无", "--", "0" and any other text are no seats: ordering on them is refused
// every time.
bool IsAvailable(std::string_view countText);

// Ticket type code of a ticket type item: "学生票(3)" -> "3"; empty without parentheses.
std::string TicketTypeCodeOf(std::string_view ticketTypeItem);

// The four ticket type items of the confirm window, in their order.
inline constexpr std::string_view kTicketTypeItems[] = {"成人票(1)", "儿童票(2)", "学生票(3)",
                                                        "残军票(4)"};

inline constexpr std::string_view kStudentTicketType = "3";
inline constexpr std::string_view kAdultPurpose = "ADULT";
inline constexpr std::string_view kStudentPurpose = "0X00";
// getQueueCount and confirmSingleForQueue carry this for every ticket type.
inline constexpr std::string_view kOrderPurpose = "00";

// Purpose code of the remaining-ticket query and submitOrderRequest for a ticket type code.
std::string_view PurposeCodeFor(std::string_view ticketTypeCode);
// Student flag of QueryTrain/QueryTrains for a ticket type code: 1 for students, else 0.
int StudentFlagFor(std::string_view ticketTypeCode);

} // namespace ta
