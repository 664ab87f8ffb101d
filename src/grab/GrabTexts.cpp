#include "grab/GrabTexts.h"

namespace ta {

namespace {

std::string OrderLine(const char* head, const GrabRequest& request) {
    return head + request.trainDate + ",车次：" + request.trainCode + ",购票人：" +
           request.passengerName + "\r\n";
}

} // namespace

std::string AttemptCaption(int attempts) {
    return "尝试次数：" + std::to_string(attempts);
}

std::string GrabSuccessLine(const GrabRequest& request) {
    return OrderLine("购票成功!日期：", request);
}

std::string GrabManualCheckLine(const GrabRequest& request) {
    return OrderLine("请手动查看购票信息!日期：", request);
}

} // namespace ta
