#include "notify/PushRequests.h"

#include <nlohmann/json.hpp>

#include "text/Encoding.h"

namespace ta {

namespace {

using nlohmann::json;

// Bark's time-sensitive level breaks through a focus mode: worth it for what must be done now.
bool IsUrgent(NoticeEvent event) {
    return event == NoticeEvent::Grabbed || event == NoticeEvent::ToCheck ||
           event == NoticeEvent::WaitlistPrepay || event == NoticeEvent::LoginLost;
}

std::string Dump(const json& value) {
    // Texts that are not valid UTF-8 become U+FFFD rather than ending the send.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A service's words, as one short line.
std::string ServiceWords(const std::string& words) {
    std::string line;
    for (char c : words) {
        line += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    }
    if (line.size() > 200) {
        line.resize(200);
        line = DecodeAnswer(line); // never a cut UTF-8 sequence
    }
    return line;
}

PushResult Refused(const std::string& words) {
    return {PushResult::Kind::Refused, ServiceWords(words)};
}

std::string HttpStatusText(long status) {
    return "HTTP " + std::to_string(status);
}

// Server酱³ SendKeys ("sctp<uid>t…") have a server of their own per user.
std::string ServerChanUrl(const NotifySettings& settings) {
    const std::string& key = settings.serverChanKey;
    const std::string encoded = UrlEncode(key, true, true);
    if (settings.serverChanServer == "https://sctapi.ftqq.com" && key.starts_with("sctp")) {
        const std::size_t t = key.find('t', 4);
        const std::string uid = key.substr(4, t == std::string::npos ? 0 : t - 4);
        if (!uid.empty() && uid.find_first_not_of("0123456789") == std::string::npos) {
            return "https://" + uid + ".push.ft07.com/send/" + encoded + ".send";
        }
    }
    return settings.serverChanServer + "/" + encoded + ".send";
}

} // namespace

const char* ChannelName(PushChannel channel) {
    switch (channel) {
    case PushChannel::Webhook:
        return "Webhook";
    case PushChannel::Bark:
        return "Bark";
    case PushChannel::ServerChan:
        return "Server酱";
    case PushChannel::PushPlus:
        return "PushPlus";
    case PushChannel::Telegram:
        return "Telegram";
    case PushChannel::Mail:
        break;
    }
    return "邮件";
}

std::vector<PushChannel> ConfiguredChannels(const NotifySettings& s) {
    std::vector<PushChannel> channels;
    if (s.HasWebhook())
        channels.push_back(PushChannel::Webhook);
    if (s.HasBark())
        channels.push_back(PushChannel::Bark);
    if (s.HasServerChan())
        channels.push_back(PushChannel::ServerChan);
    if (s.HasPushPlus())
        channels.push_back(PushChannel::PushPlus);
    if (s.HasTelegram())
        channels.push_back(PushChannel::Telegram);
    if (s.HasMail())
        channels.push_back(PushChannel::Mail);
    return channels;
}

std::vector<std::string> ChannelSecrets(PushChannel channel, const NotifySettings& s) {
    switch (channel) {
    case PushChannel::Webhook:
        return {s.webhook};
    case PushChannel::Bark:
        return {s.barkKey};
    case PushChannel::ServerChan:
        return {s.serverChanKey};
    case PushChannel::PushPlus:
        return {s.pushPlusToken};
    case PushChannel::Telegram:
        return {s.telegramToken};
    case PushChannel::Mail:
        break;
    }
    return {s.smtpPassword};
}

std::string WebhookJson(const Notice& notice) {
    json body = {{"event", NoticeEventKey(notice.event)},
                 {"title", notice.title},
                 {"text", notice.text},
                 {"train", notice.train},
                 {"date", notice.date},
                 {"passengers", notice.passengers},
                 {"seat", notice.seat},
                 {"order", notice.order}};
    if (notice.minutesToPay >= 0) {
        body["minutes_to_pay"] = notice.minutesToPay;
    }
    return Dump(body);
}

HttpPush BuildHttpPush(PushChannel channel, const NotifySettings& s, const Notice& notice) {
    const std::string jsonType = "application/json; charset=utf-8";
    switch (channel) {
    case PushChannel::Webhook:
        return {s.webhook, jsonType, WebhookJson(notice)};
    case PushChannel::Bark:
        return {s.barkServer + "/push", jsonType,
                Dump(json{{"device_key", s.barkKey},
                          {"title", notice.title},
                          {"body", notice.text},
                          {"group", "ticket-assistant"},
                          {"level", IsUrgent(notice.event) ? "timeSensitive" : "active"}})};
    case PushChannel::ServerChan:
        return {ServerChanUrl(s), "application/x-www-form-urlencoded",
                "title=" + UrlEncode(notice.title, true, true) +
                    "&desp=" + UrlEncode(notice.text, true, true)};
    case PushChannel::PushPlus:
        return {s.pushPlusServer + "/send", jsonType,
                Dump(json{{"token", s.pushPlusToken},
                          {"title", notice.title},
                          {"content", notice.text},
                          {"template", "txt"}})};
    case PushChannel::Telegram:
        return {
            s.telegramServer + "/bot" + UrlEncode(s.telegramToken, true, true) + "/sendMessage",
            jsonType,
            Dump(json{{"chat_id", s.telegramChatId}, {"text", notice.title + "\n" + notice.text}})};
    case PushChannel::Mail:
        break;
    }
    return {};
}

PushResult ReadPushAnswer(PushChannel channel, long status, const std::string& body) {
    if (channel == PushChannel::Webhook) {
        if (status >= 200 && status < 300)
            return {PushResult::Kind::Sent, {}};
        return Refused(HttpStatusText(status));
    }
    const json answer = json::parse(body, nullptr, false);
    if (!answer.is_object()) {
        // An answer that is not the service's JSON: a proxy's page, a wrong server.
        return Refused(status >= 200 && status < 300 ? HttpStatusText(status) + "，回答无法识别"
                                                     : HttpStatusText(status));
    }
    auto text = [&answer](const char* key) {
        const auto it = answer.find(key);
        if (it == answer.end())
            return std::string();
        return it->is_string() ? it->get<std::string>() : Dump(*it);
    };
    auto code = [&answer](long& value) {
        const auto it = answer.find("code");
        if (it == answer.end() || !it->is_number_integer())
            return false;
        value = it->get<long>();
        return true;
    };
    long c = 0;
    switch (channel) {
    case PushChannel::Bark:
        if (code(c) && c == 200)
            return {PushResult::Kind::Sent, {}};
        return Refused(text("message").empty() ? HttpStatusText(status) : text("message"));
    case PushChannel::ServerChan:
        if (code(c) && c == 0)
            return {PushResult::Kind::Sent, {}};
        return Refused(text("message").empty() ? text("info") : text("message"));
    case PushChannel::PushPlus:
        if (code(c) && c == 200)
            return {PushResult::Kind::Sent, {}};
        return Refused(text("msg").empty() ? HttpStatusText(status) : text("msg"));
    case PushChannel::Telegram:
        if (answer.value("ok", false) == true)
            return {PushResult::Kind::Sent, {}};
        return Refused(text("description").empty() ? HttpStatusText(status) : text("description"));
    default:
        break;
    }
    return Refused(HttpStatusText(status));
}

std::string ResultText(const PushResult& result) {
    switch (result.kind) {
    case PushResult::Kind::Sent:
        return "已发送";
    case PushResult::Kind::Refused:
        return "服务拒绝：" + result.reason;
    case PushResult::Kind::NoAnswer:
        break;
    }
    return "无回答：" + result.reason;
}

} // namespace ta
