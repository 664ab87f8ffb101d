#include "notify/VerificationCode.h"

#include <random>

namespace ta {

std::string MakeVerificationCode() {
    // random_device is the OS's entropy source on Linux; the code is the login's only guard.
    std::random_device device;
    std::uniform_int_distribution<int> digit(1, 9);
    std::string code;
    for (int i = 0; i < 6; ++i) {
        code += static_cast<char>('0' + digit(device));
    }
    return code;
}

std::string VerificationMessage(std::string_view code) {
    std::string text = "尊敬的用户您好，你本次验证码为：";
    text += code;
    text += "，一分钟有效，如非本人操作，请忽略！【渡川抢票助手】";
    return text;
}

} // namespace ta
