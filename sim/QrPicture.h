#pragma once

#include <string>

namespace ta::sim {

// A PNG picture of a QR code that holds `text` (4 pixels a module, the quiet zone around it);
// empty when the text cannot be encoded.
std::string QrPng(const std::string& text);

} // namespace ta::sim
