#include "app/login/CaptchaPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <string_view>

namespace ta {

namespace {

// The site's pictures are 293 × 190; this is far above any picture the panel can show.
constexpr int kAllocationLimitMb = 16;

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

QImage DecodeCaptchaPicture(const Bytes& bytes) {
    const char* format = FormatOf(bytes);
    if (format == nullptr) {
        return {};
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The named format only: no guessing from the content when its reader refuses the bytes.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kAllocationLimitMb);
    return reader.read();
}

} // namespace ta
