#include "booking/y2018/Y2018Headers.h"

namespace ta {

namespace {

constexpr std::string_view kOldUserAgent =
    "User-Agent:Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/39.0.2171.95 Safari/537.36";

} // namespace

std::string PageHeaderBlock() {
    return std::string(kOldUserAgent) +
           "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"
           "\r\nUpgrade-Insecure-Requests: 1";
}

std::string CaptchaHeaderBlock(std::string_view origin) {
    return "Referer:" + std::string(origin) + "/otn/login/init\r\n" + PageHeaderBlock();
}

std::string AjaxHeaderBlock(std::string_view origin) {
    return "X-Requested-With: XMLHttpRequest\r\n"
           "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/49.0.2623.75 Safari/537.36\r\n"
           "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
           "Referer: " +
           std::string(origin) + "/otn/login/init\r\nUpgrade-Insecure-Requests: 1";
}

std::string PassengerHeaderBlock(std::string_view origin) {
    return "Referer: " + std::string(origin) + "/otn/confirmPassenger/initDc\r\n" +
           std::string(kOldUserAgent);
}

std::string QueryHeaderBlock(std::string_view origin) {
    return "Referer: " + std::string(origin) + "/otn/leftTicket/init";
}

} // namespace ta
