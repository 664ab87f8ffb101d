#pragma once
// ticket-cli hb-status: the logged-in account's 候补 orders.

#include <iosfwd>

namespace ta {

class BookingClient;

// Prints the 待兑现 and the 已处理 候补 orders (today … today + 22 on the site's clock) as
// tab-separated lines under a header line; 1 when the site gave no list.
int PrintWaitlistOrders(BookingClient& client, std::ostream& out, std::ostream& err);

} // namespace ta
