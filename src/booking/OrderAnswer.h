#pragma once
// Reading orders out of the unfinished-order and the order-history answers.

#include <string>
#include <string_view>
#include <vector>

#include "booking/OrderRecord.h"

namespace ta {

// Fills every field from its first occurrence in `text` (empty when a marker is missing) and
// shows a cancel_flag of "Y" as "可以".
OrderRecord ParseOrderRecord(std::string_view text);

// True when an unfinished-order answer holds an order list.
bool HasOrderList(std::string_view answer);

// Every ticket of every order of an order answer (the unfinished list or the history), in the
// site's order: ticket keys from the ticket itself, the rest from its order.
std::vector<OrderRecord> ParseOrderHistory(std::string_view answer);

// The texts of the order-table columns for one record: the ten of the unfinished-order table,
// then the ticket's state (the history table's last column).
std::vector<std::string> OrderColumns(const OrderRecord& record);

} // namespace ta
