#include "grab/TaskRow.h"

namespace ta {

OrderPassenger OrderPassengerOf(const TaskPassenger& p) {
    OrderPassenger r;
    r.passengerName = p.name;
    r.passengerType = p.type.code;
    r.ticketType = p.ticket.code;
    r.idType = p.document.code;
    r.idNumber = p.documentNumber;
    r.seatWish = p.seatWish;
    r.berthWish = p.berthWish;
    return r;
}

GrabRequest RequestOf(const TaskRow& row) {
    GrabRequest r;
    if (!row.passengers.empty()) {
        OrderPassenger first = OrderPassengerOf(row.passengers.front());
        r.passengerName = std::move(first.passengerName);
        r.passengerType = std::move(first.passengerType);
        r.ticketType = std::move(first.ticketType);
        r.idType = std::move(first.idType);
        r.idNumber = std::move(first.idNumber);
        r.seatWish = std::move(first.seatWish);
        r.berthWish = std::move(first.berthWish);
        for (auto p = row.passengers.begin() + 1; p != row.passengers.end(); ++p)
            r.companions.push_back(OrderPassengerOf(*p));
    }
    r.fromStationName = row.from.name;
    r.toStationName = row.to.name;
    r.fromTelecode = row.from.code;
    r.toTelecode = row.to.code;
    r.trainCode = row.trainCode;
    r.trainDate = row.trainDate;
    return r;
}

} // namespace ta
