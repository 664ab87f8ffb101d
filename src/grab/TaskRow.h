#pragma once
// The text form of one grab task (a row of the task list) and its parsing into a GrabRequest.

#include <array>
#include <string>
#include <vector>

#include "booking/GrabRequest.h"
#include "grab/TaskWaitlist.h"

namespace ta {

// One passenger of a task in the texts the confirm window writes: passenger item, ticket type
// item, document text, and the seat letter ("1A" … "1F") and berth ("下铺" …) wished, if any.
struct TaskPassenger {
    std::string passenger;
    std::string ticketType;
    std::string document;
    std::string seatWish;
    std::string berthWish;

    bool operator==(const TaskPassenger&) const = default;
};

// Columns 0 to 7 of a task row: train code, departure and arrival choice texts ("name|code"),
// travel date, passenger item "name(type name[type code])", ticket type item "学生票(3)",
// document "type name[code](number)", seat order text "一等座| ,二等座| ,". The columns hold
// the first passenger; a family's other passengers (ordered with them in one order) and the
// wishes are kept beside them.
struct TaskRow {
    std::string trainCode;
    std::string fromStation;
    std::string toStation;
    std::string trainDate;
    std::string passenger;
    std::string ticketType;
    std::string document;
    std::string seatOrder;
    std::string seatWish{};  // the first passenger's
    std::string berthWish{}; // the first passenger's
    std::vector<TaskPassenger> companions{};
    // Not a column: when the traveller gave one, the China time ("yyyy-MM-dd HH:mm[:ss]") before
    // which the worker sends nothing (a sale opening of a date not listed yet).
    std::string startTime{};
    // Not a column either: the 候补 asked for with the task (off unless set).
    WaitlistPlan waitlist{};

    std::array<std::string, 8> Columns() const;
    static TaskRow FromColumns(const std::array<std::string, 8>& columns);
    // Every passenger, the first one from the columns.
    std::vector<TaskPassenger> Passengers() const;
    void SetPassengers(const std::vector<TaskPassenger>& passengers); // at least one
    // Has more than the eight columns say (companions or a wish).
    bool HasMoreThanColumns() const;
    // The columns as the task list shows them: 乘车人, 乘客类型 and 证件号码 list every
    // passenger ("、" between them, a wish behind its passenger's item).
    std::array<std::string, 8> ShownColumns() const;

    bool operator==(const TaskRow&) const = default;
};

// Fills the fields a task row determines; a missing marker leaves its field empty. The seat
// plan is not built here (the grab engine makes it from the seat order text).
GrabRequest ParseTaskRow(const TaskRow& row);
// One passenger's texts read the same way.
OrderPassenger ParseTaskPassenger(const TaskPassenger& passenger);
GrabRequest ParseTaskRow(const std::array<std::string, 8>& columns);

// The passenger item text and the document text as the confirm window writes them.
std::string PassengerItemText(const std::string& name, const std::string& typeName,
                              const std::string& typeCode);
std::string DocumentTypeText(const std::string& idTypeName, const std::string& idTypeCode);

} // namespace ta
