#include "notify/SmsGateway.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <mutex>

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
void PerformStoppable(CURL* easy, const std::stop_token& stop) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        return;
    }
    {
        CURLM* m = multi.get();
        std::stop_callback wake(stop, [m] { curl_multi_wakeup(m); });
        int running = 1;
        while (!stop.stop_requested()) {
            if (curl_multi_perform(m, &running) != CURLM_OK || running == 0) {
                break;
            }
            curl_multi_poll(m, nullptr, 0, 1000, nullptr);
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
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

std::string BuildSmsUrl(std::string_view origin, std::string_view account,
                        std::string_view password, std::string_view mobile,
                        std::string_view message) {
    std::string url(origin);
    url += "/sms?u=";
    url += account;
    url += "&p=";
    url += Md5Hex(password);
    url += "&m=";
    url += mobile;
    url += "&c=";
    url += EncodeSmsContent(message);
    return url;
}

SmsGateway::SmsGateway(const Settings& settings)
    : m_origin(settings.smsOrigin), m_account(settings.smsAccount),
      m_password(settings.smsPassword), m_caFile(settings.caFile) {}

bool SmsGateway::IsConfigured() const {
    return !m_origin.empty() && !m_account.empty() && !m_password.empty();
}

void SmsGateway::SendSms(std::string_view mobile, std::string_view message,
                         std::stop_token stop) const {
    if (!IsConfigured() || stop.stop_requested()) {
        return;
    }
    EnsureCurlGlobal();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return;
    }
    const std::string url = BuildSmsUrl(m_origin, m_account, m_password, mobile, message);
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    // A stalled answer is given up after 30 s, like the booking requests.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardBody);
    if (!m_caFile.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, m_caFile.c_str());
    }
    // The gateway's result code is not examined: sending is fire-and-forget.
    PerformStoppable(h, stop);
}

} // namespace ta
