#pragma once
// The captcha picture from the site's bytes.

#include <QImage>
#include <QString>

#include "text/Encoding.h"

namespace ta {

// Decodes `bytes` as JPEG or PNG, the formats the site sends, as told by their first bytes.
// Anything else gives a null image without being read: a format that names other files (SVG,
// say) must not make the program open them. Only what a picture needs is decoded (PNG: IHDR,
// PLTE, tRNS, IDAT, IEND; JPEG: tables, frame, scans, JFIF/Adobe markers), within a bound on
// size and memory; a picture out of bounds, or carrying much else, gives a null image and
// `refusal` says why in Chinese for the window.
QImage DecodeCaptchaPicture(const Bytes& bytes, QString* refusal = nullptr);

} // namespace ta
