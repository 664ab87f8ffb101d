#pragma once
// A real PNG picture of `size` carrying 96 zTXt chunks that each inflate to 4 MiB (about 400 KB
// on the wire, 384 MiB of text once inflated): a picture made to be something else.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtEndian>

namespace guitest {

inline QByteArray PngTextBomb(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QByteArray inflating = qCompress(QByteArray(4 << 20, 'A'), 9).mid(4);
    QByteArray bomb;
    for (int i = 0; i < 96; ++i) {
        const QByteArray body = "zTXtk" + QByteArray::number(i) + '\0' + '\0' + inflating;
        QByteArray chunk(4, '\0');
        qToBigEndian(quint32(body.size() - 4), chunk.data());
        quint32 crc = 0xFFFFFFFFu;
        for (char c : body) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        QByteArray sum(4, '\0');
        qToBigEndian(~crc, sum.data());
        bomb += chunk + body + sum;
    }
    return png.insert(png.indexOf("IDAT") - 4, bomb);
}

} // namespace guitest
