#pragma once
// The seat order text of the confirm window: the wanted seat types in the order they were ticked,
// each entry "name| ," ("一等座| ,二等座| ,").

#include <string>
#include <string_view>

namespace ta {

// The text after a seat box was clicked: the first entry holding `seatName` is taken out, and
// when the box is now ticked the seat goes to the end. So ticking moves a seat last and
// unticking removes it.
std::string SeatOrderAfterClick(std::string_view seatOrder, std::string_view seatName, bool ticked);

} // namespace ta
