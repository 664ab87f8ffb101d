#include "grab/TaskRowText.h"

#include "grab/SeatOrderText.h"
#include "text/TextOps.h"

namespace ta {

std::string StationText(const NamedCode& station) {
    return station.name + "|" + station.code;
}

NamedCode StationOfText(std::string_view text) {
    return NamedCode{TextBefore(text, "|"), TextAfterLast(text, "|")};
}

std::string PassengerItemText(const TaskPassenger& p) {
    return p.name + "(" + p.type.name + "[" + p.type.code + "])";
}

std::string TicketItemText(const NamedCode& ticket) {
    return ticket.name + "(" + ticket.code + ")";
}

std::string DocumentKindText(const NamedCode& kind) {
    return kind.name + "[" + kind.code + "]";
}

std::string DocumentText(const TaskPassenger& p) {
    return DocumentKindText(p.document) + "(" + p.documentNumber + ")";
}

TaskPassenger PassengerOfTexts(std::string_view item, std::string_view ticket,
                               std::string_view document) {
    TaskPassenger p;
    const std::size_t lastParen = item.rfind('(');
    if (lastParen != std::string_view::npos) {
        p.name = std::string(item.substr(0, lastParen));
        const std::string_view type = item.substr(lastParen);
        p.type = NamedCode{TextBetween(type, "(", "["), TextBetween(type, "[", "]")};
    } else {
        p.type.code = TextBetween(item, "[", "]");
    }
    p.ticket = NamedCode{TextBefore(ticket, "("), TextBetween(ticket, "(", ")")};
    p.document = NamedCode{TextBefore(document, "["), TextBetween(document, "[", "]")};
    p.documentNumber = TextBetween(document, "(", ")");
    return p;
}

TaskColumns ColumnsOf(const TaskRow& row) {
    TaskColumns c{row.trainCode,
                  StationText(row.from),
                  StationText(row.to),
                  row.trainDate,
                  {},
                  {},
                  {},
                  SeatOrderText(row.seats)};
    if (!row.passengers.empty()) {
        const TaskPassenger& first = row.passengers.front();
        c[4] = PassengerItemText(first);
        c[5] = TicketItemText(first.ticket);
        c[6] = DocumentText(first);
    }
    return c;
}

TaskColumns ShownColumnsOf(const TaskRow& row) {
    TaskColumns shown = ColumnsOf(row);
    shown[4].clear();
    shown[5].clear();
    shown[6].clear();
    for (const TaskPassenger& p : row.passengers) {
        const char* gap = shown[4].empty() ? "" : "、";
        shown[4] += gap + PassengerItemText(p);
        for (const std::string* wish : {&p.seatWish, &p.berthWish})
            if (!wish->empty())
                shown[4] += " " + *wish;
        shown[5] += gap + TicketItemText(p.ticket);
        shown[6] += gap + DocumentText(p);
    }
    return shown;
}

TaskRow RowOfColumns(const TaskColumns& c) {
    TaskRow row;
    row.trainCode = c[0];
    row.from = StationOfText(c[1]);
    row.to = StationOfText(c[2]);
    row.trainDate = c[3];
    row.passengers.push_back(PassengerOfTexts(c[4], c[5], c[6]));
    row.seats = SeatNamesOf(c[7]);
    return row;
}

} // namespace ta
