#pragma once
// The seat plan of one grab worker: the wanted seat types in the traveller's order, each with
// the count field of the queried train that tells whether it shows seats.

#include <string>
#include <string_view>
#include <vector>

#include "booking/TrainRow.h"

namespace ta {

struct SeatChoice {
    std::string code;
    // Count field tested with IsAvailable; null for codes the train has no count for (never
    // tried).
    std::string TrainRow::*count = nullptr;

    bool operator==(const SeatChoice&) const = default;
};

// Whether an order of `seat` may be tried on `train`: the row can be ordered at all (flag "Y",
// a real secretStr) and the seat's count is "有" or a number above 0.
bool ShowsSeats(const TrainRow& train, const SeatChoice& seat);

// Count field of a seat type code: "9" businessSeats ... "1" hardSeats, and the sleeper and
// premium classes ("A" 高级动卧, "6" 高级软卧, "5" 动卧, "P" 特等座); null for other codes.
std::string TrainRow::*CountFieldOf(std::string_view seatCode);

// 无座 is sold as a standing place of the train's base class: 二等座 ("O") on G, D and C
// trains, 硬座 ("1") on the others.
std::string NoSeatCodeFor(std::string_view trainCode);

// Plan from the seat names of a task in their order. Names without a code are left out; 无座 is
// tested on noSeats and ordered with NoSeatCodeFor(trainCode).
std::vector<SeatChoice> BuildSeatPlan(const std::vector<std::string>& seats,
                                      std::string_view trainCode);

} // namespace ta
