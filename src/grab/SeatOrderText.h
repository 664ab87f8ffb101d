#pragma once
// The seat order text of a grab task: the wanted seat types in the order they were ticked,
// "二等座 > 无座". Task lists kept by earlier versions hold "二等座| ,无座| ,"; both read alike.

#include <string>
#include <string_view>
#include <vector>

namespace ta {

// The seat names of a seat order text in their order: pieces between "," or " > ", empty pieces
// skipped, each name the part in front of the first "|".
std::vector<std::string> SeatNamesOf(std::string_view seatOrder);

// The text after a seat box was clicked: the first entry named `seatName` is taken out, and when
// the box is now ticked the seat goes to the end. So ticking moves a seat last and unticking
// removes it. The result is always in the " > " form.
std::string SeatOrderAfterClick(std::string_view seatOrder, std::string_view seatName, bool ticked);

} // namespace ta
