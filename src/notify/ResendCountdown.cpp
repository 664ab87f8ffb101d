/*
 * Counts m_left down from kSeconds one Tick at a time, and refills it when zero ends the run.
 */
#include "notify/ResendCountdown.h"

namespace ta {

void ResendCountdown::Start() {
    m_left = kSeconds;
    m_running = true;
}

std::string ResendCountdown::Tick() {
    m_left -= 1;
    std::string caption = "请在" + std::to_string(m_left) + "秒后再试";
    if (m_left <= 0) {
        m_running = false;
        m_left = kSeconds;
        caption = "发送验证码";
    }
    return caption;
}

} // namespace ta
