#include "notify/Notice.h"

#include <string_view>

#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"

namespace ta {

namespace {

// The seat types an order can be placed for (无座 has no code of its own).
constexpr std::string_view kOrderableSeats[] = {"商务座", "一等座", "二等座", "软卧",
                                                "硬卧",   "软座",   "硬座"};

Notice About(NoticeEvent event, const GrabRequest& request) {
    Notice notice;
    notice.event = event;
    notice.train = request.trainCode;
    notice.date = request.trainDate;
    notice.passengers = PassengerNamesOf(request);
    notice.seat = SeatNameOf(request.seatType);
    return notice;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += text.empty() ? "" : "、";
        text += name;
    }
    return text;
}

} // namespace

const char* NoticeEventKey(NoticeEvent event) {
    switch (event) {
    case NoticeEvent::Grabbed:
        return "grabbed";
    case NoticeEvent::ToCheck:
        return "to_check";
    case NoticeEvent::LoginLost:
        return "login_lost";
    case NoticeEvent::TaskFailed:
        return "task_failed";
    case NoticeEvent::OpeningSoon:
        return "opening_soon";
    case NoticeEvent::WaitlistPrepay:
        return "waitlist_prepay";
    case NoticeEvent::Test:
        break;
    }
    return "test";
}

std::string SeatNameOf(const std::string& seatTypeCode) {
    for (std::string_view name : kOrderableSeats) {
        if (!seatTypeCode.empty() && SeatCodeOf(name) == seatTypeCode) {
            return std::string(name);
        }
    }
    return seatTypeCode;
}

std::vector<std::string> PassengerNamesOf(const GrabRequest& request) {
    std::vector<std::string> names{request.passengerName};
    for (const OrderPassenger& companion : request.companions) {
        names.push_back(companion.passengerName);
    }
    return names;
}

Notice GrabbedNotice(const GrabRequest& request, int minutesToPay) {
    Notice notice = About(NoticeEvent::Grabbed, request);
    notice.order = request.orderId;
    notice.minutesToPay = minutesToPay;
    notice.title = "抢票成功：" + request.trainCode + " " + request.trainDate;
    notice.text = "车次：" + request.trainCode + "，乘车日期：" + request.trainDate + "，乘车人：" +
                  Joined(notice.passengers) + "，座位：" + notice.seat +
                  (request.orderId.empty() ? "" : "，订单号：" + request.orderId) + "。请在" +
                  std::to_string(minutesToPay) + "分钟内到12306网站或手机客户端完成支付！";
    return notice;
}

Notice ToCheckNotice(const GrabRequest& request) {
    Notice notice = About(NoticeEvent::ToCheck, request);
    notice.title = "订单待查看：" + request.trainCode + " " + request.trainDate;
    notice.text = "车次：" + request.trainCode + "，乘车日期：" + request.trainDate + "，乘车人：" +
                  Joined(notice.passengers) +
                  "。订单可能已提交，请到12306网站的未完成订单中查看，如有订单请尽快支付。";
    return notice;
}

Notice TaskFailedNotice(const GrabRequest& request, const std::string& reason) {
    Notice notice = About(NoticeEvent::TaskFailed, request);
    notice.title = "抢票失败：" + request.trainCode + " " + request.trainDate;
    notice.text = "车次：" + request.trainCode + "，乘车日期：" + request.trainDate + "，乘车人：" +
                  Joined(notice.passengers) + "。原因：" + reason;
    return notice;
}

Notice LoginLostNotice() {
    Notice notice;
    notice.event = NoticeEvent::LoginLost;
    notice.title = "登录已失效";
    notice.text = "12306登录已失效，抢票任务在等待登录。请回到程序重新扫码登录（或重新登录），"
                  "之后任务会继续抢票。";
    return notice;
}

Notice OpeningSoonNotice(const GrabRequest& request, const std::string& countdown) {
    Notice notice = About(NoticeEvent::OpeningSoon, request);
    notice.title = "即将开售：" + request.trainCode + " " + request.trainDate;
    notice.text = "车次：" + request.trainCode + "，乘车日期：" + request.trainDate + "，" +
                  countdown + "。抢票任务在等待开售。";
    return notice;
}

Notice WaitlistPrepayNotice(const GrabRequest& request, const std::string& reserveNo,
                            const std::string& prepayAmount, const std::string& odds,
                            int minutesToPay) {
    Notice notice = About(NoticeEvent::WaitlistPrepay, request);
    notice.seat.clear(); // a 候补 asks for every wanted seat type at once
    notice.order = reserveNo;
    notice.minutesToPay = minutesToPay;
    notice.title = "候补待支付：" + request.trainCode + " " + request.trainDate;
    notice.text = "车次：" + request.trainCode + "，乘车日期：" + request.trainDate + "，乘车人：" +
                  Joined(notice.passengers) + "。候补已提交" +
                  (reserveNo.empty() ? "" : "（候补单号：" + reserveNo + "）") + "，请" +
                  (minutesToPay >= 0 ? "在" + std::to_string(minutesToPay) + "分钟内" : "尽快") +
                  "到12306网站或手机客户端预付" +
                  (prepayAmount.empty() ? "" : prepayAmount + "元") + "，预付后才开始排队" +
                  (odds.empty() ? "" : "（" + odds + "）") + "。抢票仍在进行。";
    return notice;
}

Notice TestNotice() {
    Notice notice;
    notice.event = NoticeEvent::Test;
    notice.title = "测试消息";
    notice.text = "这是渡川抢票助手的测试消息：收到它，说明这个通知渠道已设置好。";
    return notice;
}

} // namespace ta
