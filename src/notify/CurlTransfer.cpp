#include "notify/CurlTransfer.h"

#include <algorithm>
#include <mutex>

#include "net/HttpSession.h"

namespace ta {

namespace {

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

} // namespace

void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

void ApplyServiceOptions(CURL* h, const ServiceOptions& options, std::string& caPath) {
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A stop during a name lookup must not wait for the resolver thread to finish.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(30000L, options.timeoutMs));
    // A stalled answer is given up after 30 s, and any answer after the overall time limit.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    // The proxy setting or none: http_proxy and the like from the environment are not used, as
    // for the booking site.
    curl_easy_setopt(h, CURLOPT_PROXY, options.proxy.c_str());
    if (!options.caFile.empty()) {
        // The file replaces libcurl's default bundle; the system folder stays trusted.
        curl_easy_setopt(h, CURLOPT_CAINFO, options.caFile.c_str());
        caPath = SystemCertificateFolder();
        if (!caPath.empty()) {
            curl_easy_setopt(h, CURLOPT_CAPATH, caPath.c_str());
        }
    }
}

} // namespace ta
