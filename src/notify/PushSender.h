#pragma once
// Sends one notice on one push channel and waits for the service's answer (or the time limit).
// Blocks: callers run it off the window's thread (PushQueue).

#include <stop_token>

#include "config/Settings.h"
#include "notify/Notice.h"
#include "notify/PushRequests.h"

namespace ta {

struct PushTarget {
    NotifySettings notify;
    std::string caFile; // extra trusted certificates, as for the booking site
    std::string proxy;  // the proxy setting; empty: direct
};

// The result of the send; no secret of the channel appears in its reason. Stopped: NoAnswer with
// the reason "已停止".
PushResult SendPush(PushChannel channel, const PushTarget& target, const Notice& notice,
                    std::stop_token stop = {});

} // namespace ta
