#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace ta::sim {

// A key pair and a self-signed certificate for 127.0.0.1 and localhost (or only for the one name
// given), made at start.
struct SelfSignedCert {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    SelfSignedCert() = default;
    SelfSignedCert(const SelfSignedCert&) = delete;
    SelfSignedCert& operator=(const SelfSignedCert&) = delete;
    ~SelfSignedCert();

    bool Make(std::string& error, const std::string& onlyName = {});
    bool WritePem(const std::string& path, std::string& error) const; // the certificate only
};

} // namespace ta::sim
