#include "app/login/CaptchaPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdint>
#include <string_view>

namespace ta {

namespace {

// The site's pictures are 293 × 190 and its QR codes a few hundred pixels wide; these bounds are
// far above any picture the panel can show, and keep the decoder's own buffers small too.
constexpr int kAllocationLimitMb = 16;
constexpr std::uint32_t kLargestSide = 2048;
constexpr std::uint64_t kMostPixels = 2048u * 2048u;
constexpr std::size_t kLargestPicture = 2u << 20;
// Data beside the picture itself (text, profiles, comments) is never decoded; a little is
// common, much is a picture made to be something else.
constexpr std::size_t kMostSkipped = 64u << 10;

std::uint32_t Be32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

std::uint32_t Be16(std::string_view bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 8) | std::uint8_t(bytes[at + 1]);
}

QString SizeRefusal(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide ||
        std::uint64_t(width) * height > kMostPixels)
        return QStringLiteral("图片尺寸异常（%1×%2），已拒收").arg(width).arg(height);
    return {};
}

QString SkippedRefusal() {
    return QStringLiteral("图片中夹带了过多的非图像数据，已拒收");
}

QString CutShort() {
    return QStringLiteral("图片数据不完整或格式有误");
}

// The chunks a PNG picture needs, in their order; anything ancillary is left out unread.
QString KeepPngChunks(std::string_view png, QByteArray& kept) {
    static constexpr std::string_view kNeeded[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
    kept.append(png.data(), 8);
    std::size_t at = 8;
    std::size_t skipped = 0;
    bool first = true;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = Be32(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        if (length > png.size() - at - 12)
            return CutShort();
        if (first != (type == "IHDR"))
            return CutShort();
        if (first) {
            if (length != 13)
                return CutShort();
            if (QString size = SizeRefusal(Be32(png, at + 8), Be32(png, at + 12)); !size.isEmpty())
                return size;
            first = false;
        }
        const std::size_t whole = std::size_t(length) + 12;
        bool needed = false;
        for (std::string_view name : kNeeded)
            needed = needed || type == name;
        if (needed) {
            kept.append(png.data() + at, static_cast<qsizetype>(whole));
            if (type == "IEND")
                return {};
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            // A critical chunk no picture of the site has: no decoder could show it rightly.
            return QStringLiteral("图片含有无法识别的数据块，已拒收");
        } else if ((skipped += length) > kMostSkipped) {
            return SkippedRefusal();
        }
        at += whole;
    }
    return CutShort();
}

// The segments a JPEG picture needs (tables, frame, scans with their coded data, and the JFIF
// and Adobe markers that say how its colours are stored); comments and other application data
// are left out unread.
// What a JPEG segment holds, as its marker tells.
enum class Segment { Frame, Tables, Colours, Aside, Scan, Unknown };

Segment SegmentOf(std::uint8_t marker) {
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        return Segment::Frame;
    if (marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD)
        return Segment::Tables;
    if (marker == 0xE0 || marker == 0xEE)
        return Segment::Colours;
    if ((marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE)
        return Segment::Aside;
    return marker == 0xDA ? Segment::Scan : Segment::Unknown;
}

// Where the coded data of a scan ends: at the next marker that is neither a stuffed 0xFF nor a
// restart.
std::size_t ScanDataEnd(std::string_view jpeg, std::size_t at) {
    while (at + 1 < jpeg.size()) {
        const std::uint8_t next = std::uint8_t(jpeg[at + 1]);
        if (std::uint8_t(jpeg[at]) == 0xFF && next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
            break;
        ++at;
    }
    return at;
}

QString KeepJpegSegments(std::string_view jpeg, QByteArray& kept) {
    kept.append(jpeg.data(), 2);
    std::size_t at = 2;
    std::size_t skipped = 0;
    bool frame = false;
    while (at < jpeg.size()) {
        if (std::uint8_t(jpeg[at]) != 0xFF)
            return CutShort();
        while (at < jpeg.size() && std::uint8_t(jpeg[at]) == 0xFF)
            ++at;
        if (at >= jpeg.size())
            return CutShort();
        const std::uint8_t marker = std::uint8_t(jpeg[at++]);
        if (marker == 0xD9) {
            kept.append("\xFF\xD9", 2);
            return frame ? QString() : CutShort();
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            kept.append('\xFF').append(char(marker));
            continue;
        }
        if (marker == 0xD8 || at + 2 > jpeg.size())
            return CutShort();
        const std::uint32_t length = Be16(jpeg, at);
        if (length < 2 || at + length > jpeg.size())
            return CutShort();
        const Segment segment = SegmentOf(marker);
        const bool sof = segment == Segment::Frame;
        if (sof) {
            if (length < 8)
                return CutShort();
            if (QString size = SizeRefusal(Be16(jpeg, at + 5), Be16(jpeg, at + 3)); !size.isEmpty())
                return size;
            frame = true;
        }
        if (segment == Segment::Aside) {
            if ((skipped += length) > kMostSkipped)
                return SkippedRefusal();
            at += length;
            continue;
        }
        if (segment == Segment::Unknown)
            return QStringLiteral("图片含有无法识别的数据段，已拒收");
        kept.append('\xFF').append(char(marker));
        kept.append(jpeg.data() + at, static_cast<qsizetype>(length));
        at += length;
        if (marker != 0xDA)
            continue;
        if (!frame)
            return CutShort();
        const std::size_t start = at;
        at = ScanDataEnd(jpeg, at);
        kept.append(jpeg.data() + start, static_cast<qsizetype>(at - start));
    }
    return CutShort();
}

const char* FormatOf(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) {
        return "jpeg";
    }
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) {
        return "png";
    }
    return nullptr;
}

} // namespace

QImage DecodeCaptchaPicture(const Bytes& bytes, QString* refusal) {
    QString why;
    QImage picture;
    const std::string_view data(bytes.data(), bytes.size());
    const char* format = FormatOf(data);
    QByteArray kept;
    if (bytes.empty()) {
        why = QStringLiteral("没有收到图片");
    } else if (format == nullptr) {
        why = QStringLiteral("收到的不是JPEG或PNG图片");
    } else if (bytes.size() > kLargestPicture) {
        why = QStringLiteral("图片过大，已拒收");
    } else {
        why = format[0] == 'p' ? KeepPngChunks(data, kept) : KeepJpegSegments(data, kept);
    }
    if (why.isEmpty()) {
        QBuffer buffer(&kept);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        // The named format only: no guessing from the content when its reader refuses the bytes.
        reader.setAutoDetectImageFormat(false);
        reader.setDecideFormatFromContent(false);
        reader.setAllocationLimit(kAllocationLimitMb);
        picture = reader.read();
        if (picture.isNull())
            why = CutShort();
    }
    if (refusal != nullptr)
        *refusal = why;
    return picture;
}

} // namespace ta
