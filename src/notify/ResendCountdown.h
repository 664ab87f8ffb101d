#pragma once
// The 60-second re-send countdown of the verification-code button, without any widget: the
// window's timer calls Tick once a second and shows the caption it returns.

#include <string>

namespace ta {

class ResendCountdown {
public:
    static constexpr int kSeconds = 60;

    // A send happened: counting starts from 60.
    void Start();
    bool Running() const { return m_running; }
    // Seconds left as the hidden counter holds them: "60" when idle.
    int SecondsLeft() const { return m_left; }

    // One tick: the counter goes down by one. Returns the button caption: "请在N秒后再试" while
    // counting, "发送验证码" on the tick that reaches 0 (the countdown is then idle again).
    std::string Tick();

private:
    int m_left = kSeconds;
    bool m_running = false;
};

} // namespace ta
