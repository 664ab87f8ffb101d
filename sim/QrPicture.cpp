/*
 * Encodes a text as a QR code with libqrencode, paints the dark modules as black squares on a
 * white grayscale image, and returns the image as PNG bytes built in memory.
 */
#include "QrPicture.h"

#include <QBuffer>
#include <QImage>

#include <qrencode.h>

#include <memory>

namespace ta::sim {

std::string QrPng(const std::string& text) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    constexpr int kScale = 4, kQuiet = 4;
    // A quiet zone of 4 modules lies on both sides: a 21-module code gives (21 + 8) * 4 = 116
    // pixels.
    const int side = (code->width + 2 * kQuiet) * kScale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of a libqrencode module byte means dark; the higher bits describe the module's
            // role.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < kScale; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * kScale + dy);
                for (int dx = 0; dx < kScale; ++dx)
                    line[(x + kQuiet) * kScale + dx] = 0;
            }
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes.toStdString();
}

} // namespace ta::sim
