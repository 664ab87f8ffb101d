#pragma once
// The password field of today's login form.

#include <string>
#include <string_view>

namespace ta {

// "@" + base64(SM4-ECB(password, PKCS#7)) under the key the site's login script publishes (a
// protocol constant, not a secret). Empty when the cipher is not available.
std::string EncryptLoginPassword(std::string_view password);

} // namespace ta
