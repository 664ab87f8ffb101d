#include "notify/SmsGateway.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "net/HttpSession.h"
#include "net/TransportFailureText.h"
#include "text/Encoding.h"

namespace ta {

namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t DiscardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Runs the transfer on a multi handle so that a stop request wakes the poll at once instead of
// waiting for curl's next progress call.
// The transfer's result; CURLE_ABORTED_BY_CALLBACK when stopped.
CURLcode PerformStoppable(CURL* easy, const std::stop_token& stop) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
        CURLM* m = multi.get();
        std::stop_callback wake(stop, [m] { curl_multi_wakeup(m); });
        int running = 1;
        while (!stop.stop_requested()) {
            if (curl_multi_perform(m, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                break;
            }
            curl_multi_poll(m, nullptr, 0, 1000, nullptr);
        }
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(m, &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return stop.stop_requested() ? CURLE_ABORTED_BY_CALLBACK : result;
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
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return {false, "短信发送失败：无法建立网络连接！", "无法建立网络连接！"};
    }
    const std::string url = BuildSmsUrl(m_origin, m_account, m_password, number.digits, message);
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A stop during a name lookup must not wait for the resolver thread to finish.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    // A stalled answer is given up after 30 s, like the booking requests, and any answer after
    // the overall request time limit.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, m_timeoutMs);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardBody);
    // The proxy setting or none: http_proxy and the like from the environment are not used, as
    // for the booking site.
    curl_easy_setopt(h, CURLOPT_PROXY, m_proxy.c_str());
    std::string caPath;
    if (!m_caFile.empty()) {
        // The file replaces libcurl's default bundle; the system folder stays trusted.
        curl_easy_setopt(h, CURLOPT_CAINFO, m_caFile.c_str());
        caPath = SystemCertificateFolder();
        if (!caPath.empty()) {
            curl_easy_setopt(h, CURLOPT_CAPATH, caPath.c_str());
        }
    }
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
