#pragma once
// One grab task as a record (train, stations, passengers, seat order, start time, 候补) and the
// GrabRequest a worker fills from it. The texts of the task list's columns are made from the
// record (see TaskRowText.h); they are read back only from task files written before the record
// was kept whole.

#include <string>
#include <vector>

#include "booking/GrabRequest.h"
#include "grab/TaskWaitlist.h"

namespace ta {

// A site value with the words shown for it: a station (北京南, VNP), a passenger type (成人, 1),
// a ticket type (学生票, 3), a document kind (中国居民身份证, 1).
struct NamedCode {
    std::string name;
    std::string code;

    bool operator==(const NamedCode&) const = default;
};

// One passenger of a task: who, with which ticket and document, and the seat letter ("1A" …
// "2F") and berth ("下铺" …) wished for them, if any.
struct TaskPassenger {
    std::string name;
    NamedCode type;     // passenger type
    NamedCode ticket;   // ticket type
    NamedCode document; // document kind
    std::string documentNumber;
    std::string seatWish{};
    std::string berthWish{};

    bool operator==(const TaskPassenger&) const = default;
};

struct TaskRow {
    std::string trainCode;
    NamedCode from;
    NamedCode to;
    std::string trainDate;
    // Everyone ordered in one order, the first one shown first; at most five.
    std::vector<TaskPassenger> passengers;
    // The seat types wanted ("二等座", "无座" …) in the order they are tried.
    std::vector<std::string> seats;
    // When the traveller gave one, the China time ("yyyy-MM-dd HH:mm[:ss]") before which the
    // worker sends nothing (a sale opening of a date not listed yet).
    std::string startTime{};
    // The 候补 asked for with the task (off unless set).
    WaitlistPlan waitlist{};

    bool operator==(const TaskRow&) const = default;
};

// The order's fields the task determines (the first passenger in the request's own fields, the
// others as companions). The seat plan is not built here (the grab engine makes it from `seats`).
GrabRequest RequestOf(const TaskRow& row);
OrderPassenger OrderPassengerOf(const TaskPassenger& passenger);

} // namespace ta
