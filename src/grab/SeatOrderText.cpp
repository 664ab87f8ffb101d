#include "grab/SeatOrderText.h"

#include <algorithm>

namespace ta {

namespace {

constexpr std::string_view kArrow = " > ";

void AddName(std::string_view piece, std::vector<std::string>& names) {
    if (piece.empty())
        return;
    // Without a "|" find gives npos, and substr then keeps the whole piece.
    names.emplace_back(piece.substr(0, piece.find('|')));
}

} // namespace

std::vector<std::string> SeatNamesOf(std::string_view seatOrder) {
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from < seatOrder.size()) {
        const std::size_t comma = seatOrder.find(',', from);
        const std::size_t arrow = seatOrder.find(kArrow, from);
        // npos is the largest value of its type, so the minimum is the nearer separator, and npos
        // only when neither is left.
        const std::size_t at = std::min(comma, arrow);
        if (at == std::string_view::npos) {
            AddName(seatOrder.substr(from), names);
            break;
        }
        AddName(seatOrder.substr(from, at - from), names);
        // Steps over the separator found: 1 character for a comma, 3 for " > ". After a trailing
        // comma `from` equals the size and the loop ends without an empty name.
        from = at + (at == comma ? 1 : kArrow.size());
    }
    return names;
}

std::string SeatOrderText(const std::vector<std::string>& seats) {
    std::string result;
    for (const std::string& name : seats) {
        if (!result.empty())
            result.append(kArrow);
        result.append(name);
    }
    return result;
}

std::vector<std::string> SeatsAfterClick(std::vector<std::string> seats, std::string_view seatName,
                                         bool ticked) {
    // Whole names only: unticking 动卧 must leave 高级动卧 alone.
    const auto found = std::find(seats.begin(), seats.end(), seatName);
    if (found != seats.end())
        seats.erase(found);
    if (ticked)
        seats.emplace_back(seatName);
    return seats;
}

} // namespace ta
