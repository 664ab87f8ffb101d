#include "notify/SmsGateway.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "net/TransportFailureText.h"
#include "notify/CurlTransfer.h"
#include "text/Encoding.h"

namespace ta {

namespace {

size_t DiscardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

std::string_view TrimAsciiBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string Md5Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string EncodeSmsContent(std::string_view message) {
    return UrlEncode(message, false, true);
}

MobileNumber NormaliseMobile(std::string_view typed) {
    std::string_view text = TrimAsciiBlanks(typed);
    if (text.starts_with("+86")) {
        text = TrimAsciiBlanks(text.substr(3));
    }
    const bool ok = text.size() == 11 && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!ok) {
        return {{}, kMobileInvalid};
    }
    return {std::string(text), {}};
}

std::string BuildSmsUrl(std::string_view origin, std::string_view account,
                        std::string_view password, std::string_view mobile,
                        std::string_view message) {
    std::string url(origin);
    url += "/sms?u=";
    // Encoded like the other values: "&m=..." or "#" in an account would change where the
    // message goes or cut the request short.
    url += UrlEncode(account, true, true);
    url += "&p=";
    url += Md5Hex(password);
    url += "&m=";
    url += UrlEncode(mobile, true, true);
    url += "&c=";
    url += EncodeSmsContent(message);
    return url;
}

SmsGateway::SmsGateway(const Settings& settings)
    : m_origin(settings.smsOrigin), m_account(settings.smsAccount),
      m_password(settings.smsPassword), m_caFile(settings.caFile), m_proxy(settings.proxy),
      m_timeoutMs(static_cast<long>(settings.requestTimeoutSeconds) * 1000L) {}

bool SmsGateway::IsConfigured() const {
    return !m_origin.empty() && !m_account.empty() && !m_password.empty();
}

SmsOutcome SmsGateway::SendSms(std::string_view mobile, std::string_view message,
                               std::stop_token stop) const {
    const MobileNumber number = NormaliseMobile(mobile);
    if (!number.error.empty()) {
        return {false, number.error, number.error};
    }
    if (!IsConfigured()) {
        return {false, "短信网关未设置（地址、账号、密码），短信未发送！", "短信网关未设置"};
    }
    if (stop.stop_requested()) {
        return {};
    }
    EnsureCurlGlobal();
    CurlHandle curl(curl_easy_init());
    if (!curl) {
        return {false, "短信发送失败：无法建立网络连接！", "无法建立网络连接！"};
    }
    const std::string url = BuildSmsUrl(m_origin, m_account, m_password, number.digits, message);
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardBody);
    std::string caPath;
    ApplyServiceOptions(h, ServiceOptions{m_caFile, m_proxy, m_timeoutMs}, caPath);
    // The gateway's result code is not examined; a transfer that failed is reported.
    const CURLcode result = PerformStoppable(h, stop);
    if (result == CURLE_OK) {
        // An HTTP error status means the gateway did not take the message (a server fault, a
        // wrong path): the caller must not count on it arriving.
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status < 400) {
            return {true, {}, {}};
        }
        const std::string reason = "短信网关回答HTTP " + std::to_string(status);
        return {false, "短信发送失败：" + reason, reason};
    }
    if (stop.stop_requested()) {
        return {};
    }
    TransportFailure failure{.curlCode = result, .origin = m_origin};
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &failure.osError);
    curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &failure.certificateCheck);
    curl_off_t micros = 0;
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &micros);
    failure.waited = std::chrono::milliseconds(micros / 1000);
    const std::string reason = "短信网关" + TransportFailureText(failure);
    return {false, "短信发送失败：" + reason, reason};
}

} // namespace ta
