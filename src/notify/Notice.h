#pragma once
// One notice for the traveller: what happened, in words for a person (title, text) and in the
// fields a program reading the webhook wants. Every channel sends the same notice.

#include <string>
#include <vector>

#include "booking/GrabRequest.h"

namespace ta {

enum class NoticeEvent {
    Grabbed,        // a ticket was ordered: pay within the time left
    ToCheck,        // 待查看: the order may exist on the site
    LoginLost,      // the login is gone while tasks wait
    TaskFailed,     // a task ended without a ticket
    OpeningSoon,    // a sale opening a task waits for is less than a minute away
    WaitlistPrepay, // a 候补 was submitted: prepay it now, its queue counts from the prepayment
    Test,           // the test message
};

struct Notice {
    NoticeEvent event = NoticeEvent::Test;
    std::string title;
    std::string text;
    std::string train;
    std::string date;
    std::vector<std::string> passengers;
    std::string seat;
    std::string order;
    int minutesToPay = -1; // Grabbed, WaitlistPrepay: the minutes left to pay; -1 elsewhere
};

// The word the webhook's "event" carries: "grabbed", "to_check", "login_lost", "task_failed",
// "opening_soon", "waitlist_prepay", "test".
const char* NoticeEventKey(NoticeEvent event);

// The minutes the site leaves for paying a new order.
inline constexpr int kMinutesToPay = 30;

// The seat name of a seat type code ("O" -> "二等座"); the code itself when it has no name.
std::string SeatNameOf(const std::string& seatTypeCode);

// The passengers of an order, the first one first.
std::vector<std::string> PassengerNamesOf(const GrabRequest& request);

// "抢票成功：G101 2026-01-08" with the passengers, seat, order number and minutes left to pay.
Notice GrabbedNotice(const GrabRequest& request, int minutesToPay = kMinutesToPay);
// The order of this task must be looked up on the site (待查看).
Notice ToCheckNotice(const GrabRequest& request);
// The task ended without a ticket, for `reason`.
Notice TaskFailedNotice(const GrabRequest& request, const std::string& reason);
// The login is gone while tasks wait: scan the QR code (or log in) again.
Notice LoginLostNotice();
// The sale opening of this task's train is less than a minute away.
Notice OpeningSoonNotice(const GrabRequest& request, const std::string& countdown);
// "候补待支付：G101 2026-01-08": the reserve number, the passengers, the minutes left to prepay
// (-1: not known) and what the site gave of the odds. `order` holds the reserve number.
Notice WaitlistPrepayNotice(const GrabRequest& request, const std::string& reserveNo,
                            const std::string& prepayAmount, const std::string& odds,
                            int minutesToPay);
Notice TestNotice();

} // namespace ta
