#include "grab/TaskRow.h"

#include "text/TextOps.h"

namespace ta {

std::array<std::string, 8> TaskRow::Columns() const {
    return {trainCode, fromStation, toStation, trainDate,
            passenger, ticketType,  document,  seatOrder};
}

TaskRow TaskRow::FromColumns(const std::array<std::string, 8>& c) {
    return TaskRow{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
}

GrabRequest ParseTaskRow(const TaskRow& row) {
    GrabRequest r;
    // The passenger item ends in "(type name[type code])"; a "(" inside the name stays in it.
    const std::size_t lastParen = row.passenger.rfind('(');
    r.passengerName =
        lastParen == std::string::npos ? std::string() : row.passenger.substr(0, lastParen);
    r.passengerType = TextBetween(
        lastParen == std::string::npos ? row.passenger : row.passenger.substr(lastParen), "[", "]");
    r.ticketType = TextBetween(row.ticketType, "(", ")");
    r.idType = TextBetween(row.document, "[", "]");
    r.idNumber = TextBetween(row.document, "(", ")");
    r.fromStationName = TextBefore(row.fromStation, "|");
    r.toStationName = TextBefore(row.toStation, "|");
    r.fromTelecode = TextAfterLast(row.fromStation, "|");
    r.toTelecode = TextAfterLast(row.toStation, "|");
    r.trainCode = row.trainCode;
    r.trainDate = row.trainDate;
    return r;
}

GrabRequest ParseTaskRow(const std::array<std::string, 8>& columns) {
    return ParseTaskRow(TaskRow::FromColumns(columns));
}

std::string PassengerItemText(const std::string& name, const std::string& typeName,
                              const std::string& typeCode) {
    return name + "(" + typeName + "[" + typeCode + "])";
}

std::string DocumentTypeText(const std::string& idTypeName, const std::string& idTypeCode) {
    return idTypeName + "[" + idTypeCode + "]";
}

} // namespace ta
