#pragma once

#include <optional>
#include <string>

namespace ta::sim {

// The password of today's login form: "@" + base64(SM4-ECB, PKCS#7) under the site's published
// key. nullopt when the text is not of that form.
std::optional<std::string> DecryptLoginPassword(const std::string& field);

} // namespace ta::sim
