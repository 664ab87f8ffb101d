#include "booking/today/LoginPassword.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace ta {

namespace {

constexpr unsigned char kSiteKey[16] = {'t', 'i', 'e', 'k', 'e', 'y', 'u', 'a',
                                        'n', 'k', 'p', '1', '2', '3', '0', '6'};

} // namespace

std::string EncryptLoginPassword(std::string_view password) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    const EVP_CIPHER* sm4 = EVP_sm4_ecb();
    // PKCS#7 padding is the cipher context's default.
    if (!ctx || sm4 == nullptr ||
        EVP_EncryptInit_ex(ctx.get(), sm4, nullptr, kSiteKey, nullptr) != 1) {
        return {};
    }
    std::vector<unsigned char> cipher(password.size() + 32);
    int written = 0;
    int last = 0;
    if (EVP_EncryptUpdate(ctx.get(), cipher.data(), &written,
                          reinterpret_cast<const unsigned char*>(password.data()),
                          static_cast<int>(password.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher.data() + written, &last) != 1) {
        return {};
    }
    const int length = written + last;
    std::string base64(static_cast<std::size_t>(4 * ((length + 2) / 3) + 1), '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), cipher.data(), length);
    base64.resize(static_cast<std::size_t>(n));
    return "@" + base64;
}

} // namespace ta
