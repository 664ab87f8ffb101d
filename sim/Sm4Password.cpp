/*
 * Turns a login form's password field back into clear text: it checks the shape, decodes the
 * base64, then decrypts with SM4. A failure at any stage ends in nullopt, so callers get the whole
 * password or nothing.
 */
#include "Sm4Password.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace ta::sim {

namespace {

// The key the site's login script publishes; a protocol constant, not a secret.
constexpr unsigned char kSiteKey[] = {'t', 'i', 'e', 'k', 'e', 'y', 'u', 'a',
                                      'n', 'k', 'p', '1', '2', '3', '0', '6'};

} // namespace

std::optional<std::string> DecryptLoginPassword(const std::string& field) {
    // The prefix is not counted: "@" plus 24 characters gives 25 - 1 = 24, a whole number of
    // base64 groups.
    if (field.size() < 2 || field[0] != '@' || (field.size() - 1) % 4 != 0)
        return std::nullopt;
    const std::string base64 = field.substr(1);
    std::vector<unsigned char> cipher(base64.size() / 4 * 3);
    const int decoded =
        EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                        static_cast<int>(base64.size()));
    if (decoded < 0)
        return std::nullopt;
    // 24 characters ending in "==" decode to 18 counted bytes; less 2 that is 16, one SM4 block.
    std::size_t length = static_cast<std::size_t>(decoded);
    // EVP_DecodeBlock counts the padding bytes as data.
    if (base64.ends_with("=="))
        length -= 2;
    else if (base64.ends_with("="))
        length -= 1;
    if (length == 0 || length % 16 != 0)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    const EVP_CIPHER* sm4 = EVP_sm4_ecb();
    if (!ctx || !sm4 || EVP_DecryptInit_ex(ctx.get(), sm4, nullptr, kSiteKey, nullptr) != 1)
        return std::nullopt;
    // EVP_DecryptUpdate may need up to one block beyond its input length.
    std::vector<unsigned char> plain(length + 16);
    int written = 0, last = 0;
    // The final call checks the padding, so damaged text normally ends here.
    if (EVP_DecryptUpdate(ctx.get(), plain.data(), &written, cipher.data(),
                          static_cast<int>(length)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &last) != 1)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(plain.data()),
                       static_cast<std::size_t>(written + last));
}

} // namespace ta::sim
