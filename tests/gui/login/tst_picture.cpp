// The captcha and QR pictures from the site: only what a picture needs is decoded, within bounds;
// a picture made to be something else (text that inflates, a huge frame, unknown chunks) is
// refused with a reason for the window.
#include <QBuffer>
#include <QImage>
#include <QtTest>

#include <cstdint>

#include "app/login/CaptchaPicture.h"

using namespace ta;

namespace {

std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray Be32(std::uint32_t value) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(value >> (24 - 8 * i));
    return out;
}

QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
    return Be32(std::uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

QByteArray Encoded(const char* format) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// `chunks` put in before the first IDAT of a real PNG.
QByteArray PngWith(const QByteArray& chunks) {
    QByteArray png = Encoded("PNG");
    const qsizetype idat = png.indexOf("IDAT") - 4;
    return png.insert(idat, chunks);
}

// A zTXt chunk whose text inflates to `size` bytes.
QByteArray ZText(const QByteArray& key, int size) {
    const QByteArray zlib = qCompress(QByteArray(size, 'A'), 9).mid(4);
    return Chunk("zTXt", key + '\0' + '\0' + zlib);
}

// `segment` (marker and body) put in after the SOI of a real JPEG.
QByteArray JpegWith(const QByteArray& segments) {
    return Encoded("JPEG").insert(2, segments);
}

QByteArray Segment(char marker, const QByteArray& body) {
    const int length = int(body.size()) + 2;
    return QByteArray("\xFF") + marker + char(length >> 8) + char(length & 0xFF) + body;
}

QByteArray Ihdr(std::uint32_t width, std::uint32_t height) {
    return Chunk("IHDR", Be32(width) + Be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5));
}

} // namespace

class PictureTest : public QObject {
    Q_OBJECT

private slots:
    void decoded_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("PNG") << Encoded("PNG");
        QTest::newRow("JPEG") << Encoded("JPEG");
        QTest::newRow("PNG with a little text and a profile")
            << PngWith(Chunk("tEXt", QByteArray("Comment\0hello", 13)) + ZText("Title", 2000) +
                       Chunk("pHYs", QByteArray(9, '\1')));
        QTest::newRow("JPEG with a comment and EXIF")
            << JpegWith(Segment('\xFE', "made by hand") +
                        Segment('\xE1', QByteArray("Exif\0\0", 6) + QByteArray(100, 'x')));
    }

    // What a picture needs is shown; the text beside it is never read.
    void decoded() {
        QFETCH(QByteArray, bytes);
        QString refusal = QStringLiteral("unset");
        const QImage image = DecodeCaptchaPicture(bytes.toStdString(), &refusal);
        QCOMPARE(refusal, QString());
        QCOMPARE(image.size(), QSize(40, 30));
        QCOMPARE(image.textKeys(), QStringList());
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Text that inflates far beyond its bytes: many chunks of it.
        const QByteArray inflating = qCompress(QByteArray(4 << 20, 'A'), 9).mid(4);
        QByteArray bomb;
        for (int i = 0; i < 96; ++i)
            bomb += Chunk("zTXt", "k" + QByteArray::number(i) + '\0' + '\0' + inflating);
        QTest::newRow("PNG text bomb") << PngWith(bomb) << QStringLiteral("非图像数据");
        QTest::newRow("JPEG comments") << JpegWith(Segment('\xFE', QByteArray(40000, 'c')) +
                                                   Segment('\xFE', QByteArray(40000, 'c')))
                                       << QStringLiteral("非图像数据");
        QByteArray huge = Encoded("PNG");
        huge.replace(8, 25, Ihdr(40000, 40000));
        QTest::newRow("PNG of 40000 × 40000") << huge << QStringLiteral("尺寸异常");
        QByteArray tall = Encoded("JPEG");
        const qsizetype sof = tall.indexOf("\xFF\xC0");
        QVERIFY(sof > 0);
        tall[sof + 5] = char(0xFF);
        tall[sof + 6] = char(0xF0);
        QTest::newRow("JPEG of 40 × 65520") << tall << QStringLiteral("尺寸异常");
        QTest::newRow("unknown critical chunk")
            << PngWith(Chunk("ABCD", "x")) << QStringLiteral("无法识别");
        QTest::newRow("cut short") << Encoded("PNG").left(60) << QStringLiteral("不完整");
        QTest::newRow("SVG") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")
                             << QStringLiteral("不是JPEG或PNG");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("没有收到");
    }

    void refused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QString refusal;
        const QImage image = DecodeCaptchaPicture(bytes.toStdString(), &refusal);
        QVERIFY(image.isNull());
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
    }
};

QTEST_GUILESS_MAIN(PictureTest)
#include "tst_picture.moc"
