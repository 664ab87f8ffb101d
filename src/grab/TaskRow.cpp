/*
 * Converts a task between its columns, its list of passengers and a GrabRequest. The first
 * passenger lives in the row's own fields and the others in companions; Passengers and
 * SetPassengers join and split the two. The parsers cut the texts at their brackets, so the
 * functions that write such texts must keep to the same form.
 */
#include "grab/TaskRow.h"

#include "text/TextOps.h"

namespace ta {

std::array<std::string, 8> TaskRow::Columns() const {
    // FromColumns and the indexes 4 to 6 in ShownColumns depend on this order.
    return {trainCode, fromStation, toStation, trainDate,
            passenger, ticketType,  document,  seatOrder};
}

TaskRow TaskRow::FromColumns(const std::array<std::string, 8>& c) {
    // Fills the members in the order of their declaration. Wishes, companions and startTime keep
    // their empty defaults, so a row passed through Columns and back loses them.
    return TaskRow{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
}

std::vector<TaskPassenger> TaskRow::Passengers() const {
    std::vector<TaskPassenger> all{
        TaskPassenger{passenger, ticketType, document, seatWish, berthWish}};
    all.insert(all.end(), companions.begin(), companions.end());
    return all;
}

void TaskRow::SetPassengers(const std::vector<TaskPassenger>& passengers) {
    // An empty list leaves the row as it was.
    if (passengers.empty())
        return;
    const TaskPassenger& first = passengers.front();
    passenger = first.passenger;
    ticketType = first.ticketType;
    document = first.document;
    seatWish = first.seatWish;
    berthWish = first.berthWish;
    // The list must not be this row's own companions, since assign does not allow iterators into
    // the vector it fills.
    companions.assign(passengers.begin() + 1, passengers.end());
}

bool TaskRow::HasMoreThanColumns() const {
    return !companions.empty() || !seatWish.empty() || !berthWish.empty();
}

std::array<std::string, 8> TaskRow::ShownColumns() const {
    std::array<std::string, 8> shown = Columns();
    if (!HasMoreThanColumns())
        return shown;
    // Passengers() yields the first passenger again, who would be listed twice if these texts were
    // kept.
    shown[4].clear();
    shown[5].clear();
    shown[6].clear();
    for (const TaskPassenger& p : Passengers()) {
        // Decided once per passenger, before anything is added, and used for the three columns
        // alike. Passenger items P and Q, with the wish 1A for P, are shown as "P 1A、Q".
        const char* gap = shown[4].empty() ? "" : "、";
        shown[4] += gap + p.passenger;
        for (const std::string* wish : {&p.seatWish, &p.berthWish})
            if (!wish->empty())
                shown[4] += " " + *wish;
        shown[5] += gap + p.ticketType;
        shown[6] += gap + p.document;
    }
    return shown;
}

OrderPassenger ParseTaskPassenger(const TaskPassenger& p) {
    OrderPassenger r;
    // The passenger item ends in "(type name[type code])"; a "(" inside the name stays in it.
    const std::size_t lastParen = p.passenger.rfind('(');
    // "A(B)(成人[1])" gives the name "A(B)". Without any "(" the name is left empty, while the type
    // is still looked for in the whole text.
    r.passengerName =
        lastParen == std::string::npos ? std::string() : p.passenger.substr(0, lastParen);
    // Searching from the last "(" on keeps a "[" inside the name from being taken for the start of
    // the type code.
    r.passengerType = TextBetween(
        lastParen == std::string::npos ? p.passenger : p.passenger.substr(lastParen), "[", "]");
    r.ticketType = TextBetween(p.ticketType, "(", ")");
    r.idType = TextBetween(p.document, "[", "]");
    r.idNumber = TextBetween(p.document, "(", ")");
    r.seatWish = p.seatWish;
    r.berthWish = p.berthWish;
    return r;
}

GrabRequest ParseTaskRow(const TaskRow& row) {
    GrabRequest r;
    // The first passenger goes through the same parser as the companions, so one set of rules
    // holds for the whole family.
    OrderPassenger first = ParseTaskPassenger(
        TaskPassenger{row.passenger, row.ticketType, row.document, row.seatWish, row.berthWish});
    r.passengerName = std::move(first.passengerName);
    r.passengerType = std::move(first.passengerType);
    r.ticketType = std::move(first.ticketType);
    r.idType = std::move(first.idType);
    r.idNumber = std::move(first.idNumber);
    r.seatWish = std::move(first.seatWish);
    r.berthWish = std::move(first.berthWish);
    for (const TaskPassenger& p : row.companions)
        r.companions.push_back(ParseTaskPassenger(p));
    // A choice text "name|code" is cut at its bar: the front part is the station name, the part
    // after the last bar the telecode.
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
    // ParseTaskPassenger cuts at the last "(", so a type name with a "(" of its own would push
    // part of this item into the name when it is read back.
    return name + "(" + typeName + "[" + typeCode + "])";
}

std::string DocumentTypeText(const std::string& idTypeName, const std::string& idTypeCode) {
    return idTypeName + "[" + idTypeCode + "]";
}

} // namespace ta
