#pragma once
// How long the login panels wait between their steps.

#include <chrono>

namespace ta {

struct LoginPauses {
    // After 登录12306 has shown a picture: 刷新验证码 and 确认登录 wait this long.
    std::chrono::milliseconds afterShow{2000};
    // After a refresh or a refused login: 刷新验证码 and 确认登录 wait this long.
    std::chrono::milliseconds afterRefresh{3000};
};

struct TodayLoginPauses {
    // How often the QR code's state is asked while the panel shows it.
    std::chrono::milliseconds qrPoll{1000};
    // After an SMS code went out, 获取短信验证码 waits this long.
    std::chrono::seconds smsResend{60};
};

} // namespace ta
