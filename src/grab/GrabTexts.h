#pragma once
// The lines the grab engine writes to the log and the attempt counter.

#include <chrono>
#include <string>

#include "booking/GrabRequest.h"
#include "booking/QueryPushback.h"

namespace ta {

// "抢票开始！本次开始" + tasks + "个抢票任务\r\n"
std::string GrabStartedLine(int tasks);
// Start found nothing to start: every task runs or is done, or the list is empty.
inline constexpr const char* kNoTaskToStartText = "没有可以开始的抢票任务";
inline constexpr const char* kNoTaskToStartLine = "没有可以开始的抢票任务\r\n";
// "抢票已停止！共停止" + tasks + "个抢票任务\r\n"
std::string GrabStoppedLine(int tasks);
inline constexpr const char* kNothingToStopLine = "没有正在进行的抢票任务\r\n";
// No worker could be started (the system gave no thread).
inline constexpr const char* kGrabNotStartedLine =
    "系统资源不足，无法启动抢票线程，抢票未开始！\r\n";

// The login lapsed: workers query on but order nothing until the traveller logs in again.
inline constexpr const char* kLoginLostText = "登录已失效，请重新登录后继续抢票！";
inline constexpr const char* kLoginLostLine = "登录已失效，请重新登录后继续抢票！\r\n";
// Start before any login: the workers wait for the first login before they query.
inline constexpr const char* kLoginFirstText = "请先登录12306帐号！";
inline constexpr const char* kLoginFirstLine = "请先登录12306帐号！\r\n";

// "系统资源不足，第" + number + "个抢票任务未能启动！\r\n"
std::string WorkerNotStartedLine(int workerNumber);
// "抢票成功短信未发送：" + reason + "\r\n"
std::string SmsNotSentLine(const std::string& reason);

// The status column of a task row (see TaskState): not started, its worker runs or waits for
// the first login, ordered, left an order to be looked up on the site, was stopped, or failed.
inline constexpr const char* kTaskWaiting = "未开始";
inline constexpr const char* kTaskRunning = "抢票中";
inline constexpr const char* kTaskLoginWait = "等待登录";
inline constexpr const char* kTaskSucceeded = "成功";
inline constexpr const char* kTaskManualCheck = "待查看";
inline constexpr const char* kTaskStopped = "已停止";
inline constexpr const char* kTaskFailed = "失败";
inline constexpr const char* kWorkerNotStartedReason = "系统资源不足，未能启动";
// The account logged in now has no such passenger: the task fails with this reason.
inline constexpr const char* kPassengerMissingReason = "乘客不在帐号中";
// Added to a waiting task's countdown while the login is gone.
inline constexpr const char* kSaleWaitLoginLost = "，登录已失效，请重新登录";

// The site refused an order step of this task: it waits 1 s, 2 s, 4 s … at most 60 s before it
// orders again. Said once when the refusals start and once when an order step is taken again.
std::string RefusalStartLine(const GrabRequest& request, const std::string& siteText);
std::string RefusalEndLine(const GrabRequest& request);
// The status of a task waiting after a refusal: "被网站拒绝：<site text>，12秒后重试".
std::string RefusalRowText(const std::string& siteText, long long seconds);

// An unpaid order of the account holds every task of the login until it is paid or cancelled.
std::string UnpaidHoldLine(const std::string& siteText);
inline constexpr const char* kUnpaidReleasedLine =
    "未完成的订单已支付或取消，抢票任务继续下单。\r\n";
inline constexpr const char* kUnpaidHoldRowText = "有未完成的订单，支付或取消后继续抢票";

// The site refuses this client (its error page instead of the order page, or 系统繁忙 at the
// confirmation again and again): the task fails and the traveller finishes in the browser.
inline constexpr const char* kClientRefusedReason = "网站拒绝本程序下单，请在浏览器中完成";
std::string ClientRefusedLine(const GrabRequest& request, const std::string& siteText);
// The question that offers the site's page in the browser.
inline constexpr const char* kClientRefusedQuestion =
    "网站拒绝了本程序的订单请求，重试也不会成功。请在浏览器中登录12306完成订单。\n\n"
    "是否现在在浏览器中打开12306的车票预订页面？";

// The site's clock against the computer's, said once when first known: "本机时钟比12306慢7.3秒"
// (the site is 7.3 s ahead), "…快…" when it is behind, "本机时钟与12306一致" within 0.05 s.
std::string ClockOffsetLine(double siteAheadMs);

// "尝试次数：" + count
std::string AttemptCaption(int attempts);
// "购票成功!日期：" + trainDate + ",车次：" + trainCode + ",购票人：" + every passenger's name
// ("、" between them) + "\r\n"
std::string GrabSuccessLine(const GrabRequest& request);
// "请手动查看购票信息!日期：" + ... the same fields: the order may exist on the site.
std::string GrabManualCheckLine(const GrabRequest& request);
// "乘客不在当前帐号的常用联系人中，不下单!日期：" + ... the same fields.
std::string PassengerMissingLine(const GrabRequest& request);
// "乘客李四不在当前登录帐号的常用联系人中，2026-12-20
// G1的抢票任务已停止。请登录该乘客所在的帐号，或修改任务后重新抢票。"
std::string PassengerMissingText(const GrabRequest& named);

// The site pushed back on the queries of a route (date, telecodes): they pause for `seconds` and
// then for longer waits until it answers again; no order is sent meanwhile. Said once per
// pushback, and once when it ends (after `seconds` of it).
std::string PushbackStartLine(const std::string& date, const std::string& from,
                              const std::string& to, Pushback kind, long long seconds);
std::string PushbackEndLine(const std::string& date, const std::string& from, const std::string& to,
                            long long seconds);
// The status of a task whose stream is pushed back: "被限制，12秒后重试".
std::string PushbackRowText(long long seconds);
// Whole seconds from `now` to `at`, rounded up (at least 1).
long long SecondsUntil(std::chrono::steady_clock::time_point at,
                       std::chrono::steady_clock::time_point now);
// The query budget made a stream wait longer than its pause.
std::string QueryBudgetLine(int perSecond);

} // namespace ta
