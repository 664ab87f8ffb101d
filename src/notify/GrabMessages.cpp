/*
 * Joins fixed phrases and the caller's texts into one message, inserting them unchanged and
 * unchecked; the passenger's name appears twice, as addressee and buyer.
 */
#include "notify/GrabMessages.h"

namespace ta {

std::string GrabSuccessMessage(std::string_view passengerName, std::string_view trainDate,
                               std::string_view trainCode) {
    std::string text = "尊敬的：";
    text += passengerName;
    text += "，你已抢票成功，乘车日期：";
    text += trainDate;
    text += ",车次：";
    text += trainCode;
    text += ",购票人：";
    text += passengerName;
    text += ",请尽快前往12306官网付款！【渡川抢票助手】";
    return text;
}

} // namespace ta
