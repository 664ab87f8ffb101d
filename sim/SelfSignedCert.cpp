/*
 * Makes a P-256 key and an X.509 certificate signed with that same key, and can write the
 * certificate to a PEM file for a client to trust. The object owns both OpenSSL handles and frees
 * them when destroyed. Make expects a fresh object and has to succeed before the handles are used
 * or WritePem is called.
 */
#include "SelfSignedCert.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ta::sim {

SelfSignedCert::~SelfSignedCert() {
    // Both free functions accept null, so an object whose Make failed halfway or never ran is
    // destroyed the same way.
    X509_free(cert);
    EVP_PKEY_free(key);
}

namespace {

bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is its own issuer, hence passed twice. The "hash" value of the key
    // identifier is computed from the subject's public key, so that key must be set before
    // extensions are added.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

bool SelfSignedCert::Make(std::string& error, const std::string& onlyName) {
    const std::string commonName = onlyName.empty() ? "127.0.0.1" : onlyName;
    const bool isAddress = onlyName.find_first_not_of("0123456789.") == std::string::npos;
    const std::string altNames = onlyName.empty() ? "IP:127.0.0.1,DNS:localhost"
                                 : isAddress      ? "IP:" + onlyName
                                                  : "DNS:" + onlyName;
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (!key || !cert) {
        error = "cannot make a key";
        return false;
    }
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit cleared the serial fits in 16 bytes of DER; otherwise a leading zero byte
    // would be added to keep it positive.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Starting an hour back tolerates a client clock that runs slightly behind. The end is 30 days
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("sitesim"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // The issuer name is a copy, so it is set after the subject is complete.
    X509_set_issuer_name(cert, name);
    // CA:TRUE lets a client take this very certificate as its trusted CA file.
    if (!AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(cert, NID_ext_key_usage, "serverAuth") ||
        !AddExtension(cert, NID_subject_alt_name, altNames.c_str()) ||
        !AddExtension(cert, NID_subject_key_identifier, "hash")) {
        error = "cannot add certificate extensions";
        return false;
    }
    // Signed last, because the signature covers all the fields set above.
    if (X509_sign(cert, key, EVP_sha256()) == 0) {
        error = "cannot sign the certificate";
        return false;
    }
    return true;
}

bool SelfSignedCert::WritePem(const std::string& path, std::string& error) const {
    // A new file only, and never through a symbolic link: the path may lie in a folder others
    // can write, and the client trusts this file for every origin.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno) +
                (errno == EEXIST ? " (the file must not exist yet)" : "");
        return false;
    }
    // From here the FILE owns the descriptor and fclose closes it; the explicit close is for a
    // failed fdopen.
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        error = "cannot write " + path;
        return false;
    }
    bool ok = PEM_write_X509(file, cert) == 1;
    // Buffered data may reach the disk only in fclose, so its result counts too. It stands first
    // in the expression so that the file is closed even when writing failed.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace ta::sim
