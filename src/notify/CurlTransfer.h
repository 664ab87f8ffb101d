#pragma once
// What the SMS gateway and the push channels share of libcurl: one global set-up, a transfer that
// a stop request ends at once, and the options every request to a service outside the booking
// site takes (time limits, the proxy setting, the trusted CA file).

#include <curl/curl.h>

#include <memory>
#include <stop_token>
#include <string>

namespace ta {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, SlistDeleter>;

void EnsureCurlGlobal();

// Runs the transfer on a multi handle so that a stop request wakes the poll at once instead of
// waiting for curl's next progress call. The transfer's result; CURLE_ABORTED_BY_CALLBACK when
// stopped.
CURLcode PerformStoppable(CURL* easy, const std::stop_token& stop);

struct ServiceOptions {
    std::string caFile; // extra trusted certificates; the system's stay trusted
    std::string proxy;  // empty: none, whatever the environment says
    long timeoutMs = 90000;
};

// Sets the options of `options` on `easy`. `caPath` keeps the system folder's name alive for the
// transfer.
void ApplyServiceOptions(CURL* easy, const ServiceOptions& options, std::string& caPath);

} // namespace ta
