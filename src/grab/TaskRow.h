#pragma once
// The text form of one grab task (a row of the task list) and its parsing into a GrabRequest.

#include <array>
#include <string>

#include "booking/GrabRequest.h"

namespace ta {

// Columns 0 to 7 of a task row: train code, departure and arrival choice texts ("name|code"),
// travel date, passenger item "name(type name[type code])", ticket type item "学生票(3)",
// document "type name[code](number)", seat order text "一等座| ,二等座| ,".
struct TaskRow {
    std::string trainCode;
    std::string fromStation;
    std::string toStation;
    std::string trainDate;
    std::string passenger;
    std::string ticketType;
    std::string document;
    std::string seatOrder;
    // Not a column: when the traveller gave one, the China time ("yyyy-MM-dd HH:mm[:ss]") before
    // which the worker sends nothing (a sale opening of a date not listed yet).
    std::string startTime{};

    std::array<std::string, 8> Columns() const;
    static TaskRow FromColumns(const std::array<std::string, 8>& columns);
};

// Fills the fields a task row determines; a missing marker leaves its field empty. The seat
// plan is not built here (the grab engine makes it from the seat order text).
GrabRequest ParseTaskRow(const TaskRow& row);
GrabRequest ParseTaskRow(const std::array<std::string, 8>& columns);

// The passenger item text and the document text as the confirm window writes them.
std::string PassengerItemText(const std::string& name, const std::string& typeName,
                              const std::string& typeCode);
std::string DocumentTypeText(const std::string& idTypeName, const std::string& idTypeCode);

} // namespace ta
