#include "grab/GrabTexts.h"

#include "booking/SeatWishes.h"

namespace ta {

namespace {

std::string OrderLine(const char* head, const GrabRequest& request) {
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

} // namespace ta
