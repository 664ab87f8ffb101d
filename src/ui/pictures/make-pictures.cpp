// Builds the three pictures of the windows: a QR code of one of the program's own texts (drawn by
// qrencode) above a caption, portrait like the boxes that show them.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char** argv) {
    // make-pictures QR.png "caption" OUT.png
    QGuiApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QImage qr(QString::fromLocal8Bit(argv[1]));
    if (qr.isNull())
        return 1;
    QImage out(300, 400, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(99, 180, 250), 6));
    p.drawRoundedRect(QRectF(3, 3, 294, 394), 18, 18);
    p.drawImage(QRect(30, 30, 240, 240), qr); // integer scale of a 60-pixel code: sharp modules
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRect(10, 285, 280, 90), Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromUtf8(argv[2]));
    p.end();
    return out.save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
}
