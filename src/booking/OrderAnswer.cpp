/*
 * Reads order answers by text search and turns them into flat records, one per ticket. The history
 * parser finds the order list, cuts it into objects by matching brackets, then cuts each order
 * into its tickets. The single-record parser runs on each piece, so a first-occurrence search
 * cannot stray into a neighbouring order. Values the ticket lacks are then filled from its order.
 */
#include "booking/OrderAnswer.h"

#include "text/TextOps.h"

namespace ta {

namespace {

// Ties a member of OrderRecord to the markers around its value, so one loop can fill or merge all
// fields in the table.
struct FieldMarkers {
    std::string OrderRecord::*field;
    std::string_view start;
    std::string_view end;
};

// The end marker depends on how the value stands in the answer: ticket_totalnum is a bare number
// ended by a comma, train_no is expected as the last key of its object, and ticket_status_name
// ends at its quote whatever follows. A new record field needs a row here to be filled and merged.
const FieldMarkers kFields[] = {
    {&OrderRecord::sequence_no, "sequence_no\":\"", "\","},
    {&OrderRecord::order_date, "order_date\":\"", "\","},
    {&OrderRecord::ticket_totalnum, "ticket_totalnum\":", ","},
    {&OrderRecord::str_ticket_price_page, "str_ticket_price_page\":\"", "\","},
    {&OrderRecord::cancel_flag, "cancel_flag\":\"", "\","},
    {&OrderRecord::train_no, "train_no\":\"", "\"}"},
    {&OrderRecord::station_train_code, "station_train_code\":\"", "\","},
    {&OrderRecord::start_train_date_page, "start_train_date_page\":\"", "\","},
    {&OrderRecord::from_station_name, "from_station_name\":\"", "\","},
    {&OrderRecord::to_station_name, "to_station_name\":\"", "\","},
    {&OrderRecord::passenger_name, "passenger_name\":\"", "\","},
    {&OrderRecord::seat_type_name, "seat_type_name\":\"", "\","},
    {&OrderRecord::coach_name, "coach_name\":\"", "\","},
    {&OrderRecord::seat_name, "seat_name\":\"", "\","},
    {&OrderRecord::lose_time, "lose_time\":\"", "\","},
    {&OrderRecord::ticket_type_name, "ticket_type_name\":\"", "\","},
    {&OrderRecord::start_time_page, "start_time_page\":\"", "\","},
    {&OrderRecord::arrive_time_page, "arrive_time_page\":\"", "\","},
    {&OrderRecord::ticket_status_name, "ticket_status_name\":\"", "\""},
};

// Offset of the bracket that closes the one opening at `open`, skipping quoted texts; npos when
// the text ends first.
std::size_t MatchingClose(std::string_view text, std::size_t open) {
    // Both kinds of bracket share one counter. In {"a":[1]} the depth goes 1, 2, 1, 0 and the
    // result is offset 8. The caller must pass the offset of an opening bracket.
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the quoted text.
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) {
                return i;
            }
        }
    }
    return std::string_view::npos;
}

// The objects directly inside the array whose "[" is at `open` (up to the end of the text when
// the array is not closed, as in truncated answers).
std::vector<std::string_view> ArrayObjects(std::string_view text, std::size_t open) {
    std::vector<std::string_view> objects;
    const std::size_t close = MatchingClose(text, open);
    const std::size_t stop = close == std::string_view::npos ? text.size() : close;
    std::size_t i = open + 1;
    while (i < stop) {
        const std::size_t brace = text.find('{', i);
        if (brace == std::string_view::npos || brace >= stop) {
            break;
        }
        const std::size_t end = MatchingClose(text, brace);
        if (end == std::string_view::npos) {
            // An object cut off by the end of the text is still handed on, so the fields that did
            // arrive can be read.
            objects.push_back(text.substr(brace));
            break;
        }
        objects.push_back(text.substr(brace, end - brace + 1));
        // Continues behind the whole object, so objects nested in it are not returned as items of
        // their own.
        i = end + 1;
    }
    return objects;
}

// Offset of the "[" of the array value of `key` ("key": [ or "key":[), or npos.
std::size_t ArrayOf(std::string_view text, std::string_view key) {
    // With its quotes the key must match as a whole. Only its first occurrence is looked at; if
    // the value there is not an array, the result is npos.
    const std::string quotedKey = "\"" + std::string(key) + "\"";
    const std::size_t at = text.find(quotedKey);
    if (at == std::string_view::npos) {
        return std::string_view::npos;
    }
    std::size_t i = at + quotedKey.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == ':' || text[i] == '\t' ||
                               text[i] == '\r' || text[i] == '\n')) {
        ++i;
    }
    return i < text.size() && text[i] == '[' ? i : std::string_view::npos;
}

} // namespace

OrderRecord ParseOrderRecord(std::string_view text) {
    OrderRecord record;
    for (const FieldMarkers& f : kFields) {
        // A field whose markers are missing becomes empty, which the merge in ParseOrderHistory
        // takes as a sign to use the order's value.
        record.*f.field = TextBetween(text, f.start, f.end);
    }
    if (record.cancel_flag == "Y") {
        record.cancel_flag = "可以";
    }
    return record;
}

bool HasOrderList(std::string_view answer) {
    return answer.find("orderDBList") != std::string_view::npos;
}

std::vector<OrderRecord> ParseOrderHistory(std::string_view answer) {
    std::vector<OrderRecord> records;
    std::size_t list = ArrayOf(answer, "orderDBList");
    if (list == std::string_view::npos) {
        // The second key is tried when the first is absent or does not hold an array.
        list = ArrayOf(answer, "OrderDTODataList");
    }
    if (list == std::string_view::npos) {
        return records;
    }
    for (std::string_view order : ArrayObjects(answer, list)) {
        const std::size_t tickets = ArrayOf(order, "tickets");
        if (tickets == std::string_view::npos) {
            // An order without a ticket array still gives one record, read from its whole text.
            records.push_back(ParseOrderRecord(order));
            continue;
        }
        // The order's own keys: its text without the ticket array.
        const std::size_t ticketsEnd = MatchingClose(order, tickets);
        // Without this cut, a key found in both places would be read from the first ticket and
        // then passed on to the others as the order's value. If the array is not closed, only the
        // text before it counts.
        std::string own(order.substr(0, tickets));
        if (ticketsEnd != std::string_view::npos) {
            own.append(order.substr(ticketsEnd + 1));
        }
        const OrderRecord orderFields = ParseOrderRecord(own);
        for (std::string_view ticket : ArrayObjects(order, tickets)) {
            OrderRecord record = ParseOrderRecord(ticket);
            for (const FieldMarkers& f : kFields) {
                // The ticket's own value wins; the order's fills only gaps. An order with an empty
                // ticket array adds no record.
                if ((record.*f.field).empty()) {
                    record.*f.field = orderFields.*f.field;
                }
            }
            records.push_back(std::move(record));
        }
    }
    return records;
}

std::vector<std::string> OrderColumns(const OrderRecord& r) {
    // The positions are the table's columns, so the order matters. Some columns join several
    // fields: coach "05" and seat "03F" show as "(05车03F)" behind the ticket type.
    return {r.sequence_no,
            r.order_date,
            r.station_train_code,
            r.from_station_name + r.start_time_page,
            r.to_station_name + r.arrive_time_page,
            r.passenger_name,
            r.ticket_type_name + "(" + r.coach_name + "车" + r.seat_name + ")",
            r.ticket_totalnum,
            r.str_ticket_price_page,
            r.cancel_flag,
            r.ticket_status_name};
}

} // namespace ta
