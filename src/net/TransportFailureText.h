#pragma once
// Why a request got no answer, in the traveller's words: what failed (no network, the name not
// found, no answer in time, the certificate) and whose it is (this computer's network, the proxy,
// the far side).

#include <chrono>
#include <string>

namespace ta {

// What the transfer told of its failure.
struct TransportFailure {
    int curlCode = 0;                   // the transfer's CURLcode
    long osError = 0;                   // errno of its socket call; 0: none
    long certificateCheck = 0;          // OpenSSL's verify result of the peer's chain; 0: passed
    std::chrono::milliseconds waited{}; // how long the request ran
    std::string origin;                 // "scheme://host[:port]" asked
};

std::string TransportFailureText(const TransportFailure& failure);

} // namespace ta
