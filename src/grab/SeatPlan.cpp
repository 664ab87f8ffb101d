#include "grab/SeatPlan.h"

#include "booking/SaleState.h"
#include "booking/SeatCodes.h"

namespace ta {

bool ShowsSeats(const TrainRow& train, const SeatChoice& seat) {
    // The null test has to come first, because reading through a null member pointer is undefined.
    return seat.count != nullptr && IsOrderable(train) && IsAvailable(train.*seat.count);
}

std::string TrainRow::*CountFieldOf(std::string_view seatCode) {
    struct Entry {
        std::string_view code;
        std::string TrainRow::*field;
    };
    static const Entry kTable[] = {
        {"9", &TrainRow::businessSeats},    {"M", &TrainRow::firstClassSeats},
        {"O", &TrainRow::secondClassSeats}, {"4", &TrainRow::softSleepers},
        {"3", &TrainRow::hardSleepers},     {"2", &TrainRow::softSeats},
        {"1", &TrainRow::hardSeats},        {"P", &TrainRow::count25},
        {"A", &TrainRow::count20},          {"6", &TrainRow::superiorSoftSleepers},
        {"5", &TrainRow::emuSleepers},
    };
    for (const auto& entry : kTable) {
        if (entry.code == seatCode) {
            return entry.field;
        }
    }
    return nullptr;
}

std::string NoSeatCodeFor(std::string_view trainCode) {
    if (!trainCode.empty()) {
        // Upper-case letters only. An empty train code ends up at "1" as well.
        const char first = trainCode.front();
        if (first == 'G' || first == 'D' || first == 'C') {
            return "O";
        }
    }
    return "1";
}

std::vector<SeatChoice> BuildSeatPlan(const std::vector<std::string>& seats,
                                      std::string_view trainCode) {
    std::vector<SeatChoice> plan;
    for (const std::string& name : seats) {
        if (name == "无座") {
            plan.push_back({NoSeatCodeFor(trainCode), &TrainRow::noSeats});
            continue;
        }
        std::string code = SeatCodeOf(name);
        if (!code.empty()) {
            std::string TrainRow::*field = CountFieldOf(code);
            plan.push_back({std::move(code), field});
        }
    }
    return plan;
}

} // namespace ta
