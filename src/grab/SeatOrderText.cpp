#include "grab/SeatOrderText.h"

#include <vector>

namespace ta {

std::string SeatOrderAfterClick(std::string_view seatOrder, std::string_view seatName,
                                bool ticked) {
    // Pieces between commas; an empty piece between two commas stays, the one after the final
    // comma does not.
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (from < seatOrder.size()) {
        const std::size_t comma = seatOrder.find(',', from);
        if (comma == std::string_view::npos) {
            pieces.push_back(seatOrder.substr(from));
            break;
        }
        pieces.push_back(seatOrder.substr(from, comma - from));
        from = comma + 1;
    }
    std::string result;
    bool removed = false;
    for (std::string_view piece : pieces) {
        if (!removed && piece.find(seatName) != std::string_view::npos) {
            removed = true;
            continue;
        }
        result.append(piece);
        result.push_back(',');
    }
    if (ticked) {
        result.append(seatName);
        result.append("| ,");
    }
    return result;
}

} // namespace ta
