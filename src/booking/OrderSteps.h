#pragma once
// The pure halves of the order steps: composing the passenger strings and reading each answer.

#include <string>
#include <string_view>

#include "booking/StepResult.h"

namespace ta {

// The pages today's order steps are sent from.
inline constexpr std::string_view kQueryPage = "/otn/leftTicket/init?linktypeid=dc";
inline constexpr std::string_view kOrderPage = "/otn/confirmPassenger/initDc";
inline constexpr std::string_view kOrdersPage = "/otn/view/train_order.html";

// The failed step's texts of SubmitOrder, for the log.
inline constexpr std::string_view kCheckUserFailed = "核查用户失败";
inline constexpr std::string_view kSubmitOrderRequestFailed = "提交订单请求失败!失败原因:";
inline constexpr std::string_view kInitDcFailed = "初始化信息失败!";
inline constexpr std::string_view kCheckOrderInfoFailed = "检查订单信息失败!失败原因:";
inline constexpr std::string_view kGetQueueCountFailed = "获取队列数量失败!失败原因:";
inline constexpr std::string_view kConfirmQueueFailed = "确认进入队列失败!失败原因:";
// confirmSingleForQueue got no answer that says the site refused the order (nothing, an error
// page, a broken body): the site may have queued it, so the traveller must look.
inline constexpr std::string_view kConfirmQueueOpen =
    "确认进入队列失败!失败原因:网站没有明确回答,请手动查看购票结果!";
inline constexpr std::string_view kWaitTimeFailed = "确认订单等待时间失败,请手动查看购票结果!";
inline constexpr std::string_view kResultOrderFailed =
    "获取单程队列订单结果失败,请手动查看购票结果!";
// The order page the site built is not the one of this request (another order of the same login
// got in between): ordering on it would buy the other train or day.
inline constexpr std::string_view kOrderPageMismatch = "订单页面与所选车次或日期不符!";

// The grab stops on it: the site asks for its slide check, which only its own page can give.
inline constexpr std::string_view kSlidePasscodeStop =
    "网站要求滑块验证才能提交这个订单，本程序无法完成：请在浏览器中登录12306手动完成订单！";
// The task's passenger is not in the list today's site gave at login (its allEncStr is missing).
inline constexpr std::string_view kPassengerNotListed =
    "乘客不在本次登录读到的常用联系人中，请重新登录后再抢票！";

// seat,0,ticket type,name,document type,document number,,N encoded as a whole.
std::string PassengerTicketStr(std::string_view seatType, std::string_view ticketType,
                               std::string_view name, std::string_view idType,
                               std::string_view idNumber);
// name,document type,document number,passenger type encoded, then "_".
std::string OldPassengerStr(std::string_view name, std::string_view idType,
                            std::string_view idNumber, std::string_view passengerType);

// The values an initDc page hands to the order.
struct InitDcValues {
    std::string submitToken;
    std::string leftTicketStr;
    std::string trainDateValue;
    std::string keyCheckIsChange;
    std::string trainCode;     // the page's station_train_code
    std::string trainLocation; // ticketInfoForPassengerForm.train_location
};
InitDcValues ParseInitDc(std::string_view page);

// The page's train date as yyyy-MM-dd: from yyyyMMdd, or from milliseconds of a midnight in the
// site's zone (UTC+8) as older pages gave it; empty when it is neither.
std::string OrderPageDate(std::string_view trainDateValue);

// The page is the order page of this train on this day (trainDate yyyy-MM-dd).
bool OrderPageMatches(const InitDcValues& page, std::string_view trainCode,
                      std::string_view trainDate);

// The queue count's train_date: the browser date text of the initDc train date on the site's
// clock. Order pages give that date as yyyyMMdd, which is taken as the day's midnight on that
// clock; any other value is read as milliseconds, as older pages gave it.
std::string QueueDateText(std::string_view trainDateValue);
// The same date as today's browser writes it (BrowserDateText).
std::string TodayQueueDateText(std::string_view trainDateValue);

StepResult ReadSubmitOrderRequest(std::string_view answer);
StepResult ReadCheckOrderInfo(std::string_view answer);
StepResult ReadQueueCount(std::string_view answer);
StepResult ReadConfirm(std::string_view answer);
StepResult ReadResultOrder(std::string_view answer);
// cancelNoCompleteMyOrder: passes on status true; else the site's message, if any.
StepResult ReadCancelOrder(std::string_view answer);

// What a checkUser answer says about the login: "flag":true holds it; "flag":false, or the login
// page a redirect led to, says it is gone; anything else (no answer, an error page) says nothing.
enum class LoginCheck { LoggedIn, LoggedOut, Unknown };
LoginCheck ReadLoginCheck(std::string_view answer);
// The site's login page (where it sends a request whose login has lapsed).
bool IsLoginPage(std::string_view answer);
// The confirmSingleForQueue answer says the order was not taken (submitStatus or the envelope's
// status false); anything else that is not a success leaves the order's fate open.
bool ConfirmRefused(std::string_view answer);
std::string OrderIdOf(std::string_view answer); // empty when there is none

// The text of the site's refusal of an order step (its messages or errMsg, with status or
// submitStatus false); empty when the answer is no refusal (a success, nothing, a page).
std::string StepRefusalText(std::string_view answer);
// The refusal says the account has an unfinished order to pay or cancel first.
bool SaysUnpaidOrder(std::string_view refusalText);
// The refusal says the login is gone (the site's words, or its isRelogin flag).
bool SaysLoggedOut(std::string_view answer);

} // namespace ta
