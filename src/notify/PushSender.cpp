#include "notify/PushSender.h"

#include <algorithm>
#include <cstring>

#include "notify/CurlTransfer.h"
#include "notify/MailMessage.h"

namespace ta {

namespace {

// Enough for any service's answer; more is not read.
constexpr std::size_t kMaxAnswer = 64 * 1024;

size_t KeepAnswer(char* data, size_t size, size_t count, void* user) {
    auto& answer = *static_cast<std::string*>(user);
    const std::size_t n = size * count;
    answer.append(data, std::min(n, kMaxAnswer - std::min(kMaxAnswer, answer.size())));
    return n;
}

struct MailPayload {
    std::string text;
    std::size_t sent = 0;
};

size_t ReadMail(char* buffer, size_t size, size_t count, void* user) {
    auto& payload = *static_cast<MailPayload*>(user);
    const std::size_t n = std::min(size * count, payload.text.size() - payload.sent);
    std::memcpy(buffer, payload.text.data() + payload.sent, n);
    payload.sent += n;
    return n;
}

void Mask(std::string& text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty())
            continue;
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
}

// Why a transfer got no answer, in Chinese where it is a common case.
std::string TransferFailure(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return "超时未回答";
    case CURLE_COULDNT_CONNECT:
        return "无法连接服务器";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "找不到服务器（域名解析失败）";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return "连接中断";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "服务器证书不可信";
    case CURLE_LOGIN_DENIED:
        return "用户名或密码被拒绝";
    default:
        break;
    }
    return curl_easy_strerror(code);
}

PushResult SendHttp(CURL* h, PushChannel channel, const PushTarget& target, const Notice& notice,
                    const std::stop_token& stop) {
    const HttpPush push = BuildHttpPush(channel, target.notify, notice);
    std::string answer;
    curl_easy_setopt(h, CURLOPT_URL, push.url.c_str());
    // Only the web addresses of the services: a setting never makes this a file or other read.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, push.body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(push.body.size()));
    CurlList headers(curl_slist_append(nullptr, ("Content-Type: " + push.contentType).c_str()));
    curl_slist_append(headers.get(), "Accept: application/json");
    curl_slist_append(headers.get(), "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, "ticket-assistant");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, KeepAnswer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    const CURLcode code = PerformStoppable(h, stop);
    if (stop.stop_requested())
        return {PushResult::Kind::NoAnswer, "已停止"};
    if (code != CURLE_OK)
        return {PushResult::Kind::NoAnswer, TransferFailure(code)};
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return ReadPushAnswer(channel, status, answer);
}

PushResult SendMail(CURL* h, const PushTarget& target, const Notice& notice,
                    const std::stop_token& stop) {
    const NotifySettings& s = target.notify;
    const std::string url = SmtpUrl(s);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (s.smtpTls == "starttls")
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!s.smtpUser.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, s.smtpUser.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, s.smtpPassword.c_str());
    }
    const std::string from = "<" + s.smtpFrom + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    CurlList recipients;
    for (const std::string& to : MailRecipients(s)) {
        curl_slist* grown = curl_slist_append(recipients.get(), ("<" + to + ">").c_str());
        if (grown != nullptr && !recipients)
            recipients.reset(grown);
    }
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    MailPayload payload{MailText(s, notice, MailDateNow())};
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadMail);
    curl_easy_setopt(h, CURLOPT_READDATA, &payload);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    const CURLcode code = PerformStoppable(h, stop);
    if (stop.stop_requested())
        return {PushResult::Kind::NoAnswer, "已停止"};
    if (code == CURLE_OK)
        return {PushResult::Kind::Sent, {}};
    long reply = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply);
    // A server that answered with a refusal (a 4xx or 5xx reply) refused; anything else is no
    // answer.
    if (reply >= 400)
        return {PushResult::Kind::Refused,
                "SMTP " + std::to_string(reply) + "，" + TransferFailure(code)};
    return {PushResult::Kind::NoAnswer, TransferFailure(code)};
}

} // namespace

PushResult SendPush(PushChannel channel, const PushTarget& target, const Notice& notice,
                    std::stop_token stop) {
    if (stop.stop_requested())
        return {PushResult::Kind::NoAnswer, "已停止"};
    EnsureCurlGlobal();
    CurlHandle curl(curl_easy_init());
    if (!curl)
        return {PushResult::Kind::NoAnswer, "无法建立网络连接"};
    std::string caPath;
    ApplyServiceOptions(curl.get(),
                        ServiceOptions{target.caFile, target.proxy,
                                       static_cast<long>(target.notify.sendTimeoutSeconds) * 1000L},
                        caPath);
    PushResult result = channel == PushChannel::Mail
                            ? SendMail(curl.get(), target, notice, stop)
                            : SendHttp(curl.get(), channel, target, notice, stop);
    Mask(result.reason, ChannelSecrets(channel, target.notify));
    return result;
}

} // namespace ta
