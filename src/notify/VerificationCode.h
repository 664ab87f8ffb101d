#pragma once
// The code that proves the traveller's mobile number, and the text message that carries it.

#include <string>
#include <string_view>

namespace ta {

// Six digits, each drawn uniformly from 1 to 9 ("0" never occurs), from the system's random
// device.
std::string MakeVerificationCode();

// "尊敬的用户您好，你本次验证码为：" + code +
// "，一分钟有效，如非本人操作，请忽略！【渡川抢票助手】"
std::string VerificationMessage(std::string_view code);

} // namespace ta
