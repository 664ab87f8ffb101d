#pragma once
// ticket-assistant --test-notify: the test message on every notice channel of the settings, one
// line a channel on standard output ("Bark：已发送", "Telegram：服务拒绝：Unauthorized").

#include <cstdio>

namespace ta {

struct Settings;

// 0 when every channel sent the message, 1 when one did not or none is set up. Needs the
// application object (the desktop's service answers through its event loop).
int RunTestNotify(const Settings& settings, std::FILE* out);

} // namespace ta
