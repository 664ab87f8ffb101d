#pragma once
// The requests of the phone push channels, each as its service documents its API, and how each
// service's answer tells whether it took the message. No transfer happens here.
//
//   webhook     POST <url>, JSON
//   {"event","title","text","train","date","passengers","seat","order"} Bark        POST
//   <server>/push, JSON {"device_key","title","body","group","level"} ServerChan  POST
//   <server>/<SendKey>.send, form title=…&desp=… PushPlus    POST <server>/send, JSON
//   {"token","title","content","template":"txt"} Telegram    POST <server>/bot<token>/sendMessage,
//   JSON {"chat_id","text"}

#include <string>
#include <vector>

#include "config/Settings.h"
#include "notify/Notice.h"

namespace ta {

enum class PushChannel { Webhook, Bark, ServerChan, PushPlus, Telegram, Mail };

// The channel as the window and the log name it: "Webhook", "Bark", "Server酱", "PushPlus",
// "Telegram", "邮件".
const char* ChannelName(PushChannel channel);

// The channels `settings` sets up, in the order above.
std::vector<PushChannel> ConfiguredChannels(const NotifySettings& settings);

// The secrets of one channel (keys, tokens, the webhook URL, the SMTP password): never logged;
// a service's answer that repeats one has it masked.
std::vector<std::string> ChannelSecrets(PushChannel channel, const NotifySettings& settings);

struct HttpPush {
    std::string url;
    std::string contentType;
    std::string body;
};

// The HTTP request of one channel (not Mail).
HttpPush BuildHttpPush(PushChannel channel, const NotifySettings& settings, const Notice& notice);

// The webhook's JSON body.
std::string WebhookJson(const Notice& notice);

struct PushResult {
    enum class Kind { Sent, Refused, NoAnswer };
    Kind kind = Kind::NoAnswer;
    // Refused: the service's own words (or its HTTP status); NoAnswer: why nothing came back.
    std::string reason;
};

// What the service's answer (HTTP status and body) says about the message.
PushResult ReadPushAnswer(PushChannel channel, long status, const std::string& body);

// "已发送", "服务拒绝：…", "无回答：…" for the window and the command line.
std::string ResultText(const PushResult& result);

} // namespace ta
