#pragma once
// The seat order of a grab task as a text: the wanted seat types in the order they were ticked,
// "二等座 > 无座". Task files of earlier versions hold "二等座| ,无座| ,"; both read alike.

#include <string>
#include <string_view>
#include <vector>

namespace ta {

// The seat names of a seat order text in their order: pieces between "," or " > ", empty pieces
// skipped, each name the part in front of the first "|".
std::vector<std::string> SeatNamesOf(std::string_view seatOrder);

// The text shown for seat names: " > " between them.
std::string SeatOrderText(const std::vector<std::string>& seats);

// The seats after a seat box was clicked: the first entry named `seatName` is taken out, and
// when the box is now ticked the seat goes to the end. So ticking moves a seat last and
// unticking removes it.
std::vector<std::string> SeatsAfterClick(std::vector<std::string> seats, std::string_view seatName,
                                         bool ticked);

} // namespace ta
