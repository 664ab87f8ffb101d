#pragma once
// The captcha picture from the site's bytes.

#include <QImage>

#include "text/Encoding.h"

namespace ta {

// Decodes `bytes` as JPEG or PNG, the formats the site sends, as told by their first bytes.
// Anything else gives a null image without being read: a format that names other files (SVG,
// say) must not make the program open them.
QImage DecodeCaptchaPicture(const Bytes& bytes);

} // namespace ta
