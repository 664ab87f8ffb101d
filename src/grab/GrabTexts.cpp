#include "grab/GrabTexts.h"

#include <cmath>

#include "booking/SeatWishes.h"

#include <algorithm>

namespace ta {

namespace {

std::string OrderLine(const std::string& head, const GrabRequest& request) {
    return head + request.trainDate + ",车次：" + request.trainCode + ",购票人：" +
           PassengerNames(request) + "\r\n";
}

} // namespace

std::string GrabStartedLine(int tasks) {
    return "抢票开始！本次开始" + std::to_string(tasks) + "个抢票任务\r\n";
}

std::string GrabStoppedLine(int tasks) {
    return "抢票已停止！共停止" + std::to_string(tasks) + "个抢票任务\r\n";
}

std::string WorkerNotStartedLine(int workerNumber) {
    return "系统资源不足，第" + std::to_string(workerNumber) + "个抢票任务未能启动！\r\n";
}

std::string SmsNotSentLine(const std::string& reason) {
    return "抢票成功短信未发送：" + reason + "\r\n";
}

std::string ClockOffsetLine(double siteAheadMs) {
    // Rounding to tenths comes before the zero test, so the line never shows 0.0 seconds: 49 ms
    // gives 0 and counts as equal, 50 ms gives 1 and reads 0.1.
    const long tenths = std::lround(std::fabs(siteAheadMs) / 100.0);
    if (tenths == 0) {
        return "本机时钟与12306一致\r\n";
    }
    // Integer parts keep one decimal, where to_string on a double would print six: 7340 ms gives
    // 73 tenths, then "7.3".
    const std::string seconds = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return std::string("本机时钟比12306") + (siteAheadMs > 0 ? "慢" : "快") + seconds + "秒\r\n";
}

std::string AttemptCaption(int attempts) {
    return "尝试次数：" + std::to_string(attempts);
}

std::string GrabSuccessLine(const GrabRequest& request) {
    return OrderLine("购票成功!日期：", request);
}

std::string GrabManualCheckLine(const GrabRequest& request) {
    return OrderLine("请手动查看购票信息!日期：", request);
}

std::string PassengerMissingLine(const GrabRequest& request) {
    return OrderLine("乘客不在当前帐号的常用联系人中，不下单!日期：", request);
}

std::string PassengerMissingText(const GrabRequest& named) {
    return "乘客" + named.passengerName + "不在当前登录帐号的常用联系人中，" + named.trainDate +
           " " + named.trainCode +
           "的抢票任务已停止。请登录该乘客所在的帐号，或修改任务后重新抢票。";
}

std::string PushbackStartLine(const std::string& date, const std::string& from,
                              const std::string& to, Pushback kind, long long seconds) {
    return "网站限制了查询（" + std::string(PushbackWords(kind)) + "）：" + date + " " + from +
           "→" + to + "的查询暂停，" + std::to_string(seconds) +
           "秒后重试，网站再次应答前不下单\r\n";
}

std::string PushbackEndLine(const std::string& date, const std::string& from, const std::string& to,
                            long long seconds) {
    return "网站不再限制查询：" + date + " " + from + "→" + to + "的查询恢复（受限" +
           std::to_string(seconds) + "秒）\r\n";
}

std::string RefusalStartLine(const GrabRequest& request, const std::string& siteText) {
    return OrderLine("被网站拒绝：" + siteText + "，暂停下单，稍后重试!日期：", request);
}

std::string RefusalEndLine(const GrabRequest& request) {
    return OrderLine("网站不再拒绝下单，继续抢票!日期：", request);
}

std::string RefusalRowText(const std::string& siteText, long long seconds) {
    return "被网站拒绝：" + siteText + "，" + std::to_string(seconds) + "秒后重试";
}

std::string UnpaidHoldLine(const std::string& siteText) {
    return "帐号有未完成的订单" + (siteText.empty() ? std::string() : "（" + siteText + "）") +
           "，支付或取消之前本帐号的抢票任务不下单。\r\n";
}

std::string ClientRefusedLine(const GrabRequest& request, const std::string& siteText) {
    return OrderLine("网站拒绝本程序下单（" + siteText + "），请在浏览器中登录12306完成订单!日期：",
                     request);
}

std::string PushbackRowText(long long seconds) {
    return "被限制，" + std::to_string(seconds) + "秒后重试";
}

long long SecondsUntil(std::chrono::steady_clock::time_point at,
                       std::chrono::steady_clock::time_point now) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - now).count();
    // Adding 999 rounds up: 11001 ms left gives 12. An instant already reached would give 0 or
    // less, so the result is raised to 1.
    return std::max<long long>(1, (left + 999) / 1000);
}

std::string QueryBudgetLine(int perSecond) {
    return "余票查询受每秒" + std::to_string(perSecond) +
           "次的限制（max_queries_per_second），查询间隔已拉长\r\n";
}

} // namespace ta
