#pragma once
// The text message that announces a grabbed ticket.

#include <string>
#include <string_view>

namespace ta {

// "尊敬的：" + name + "，你已抢票成功，乘车日期：" + date + ",车次：" + train + ",购票人：" + name
// + ",请尽快前往12306官网付款！【渡川抢票助手】"
std::string GrabSuccessMessage(std::string_view passengerName, std::string_view trainDate,
                               std::string_view trainCode);

} // namespace ta
