/*
 * Keeps a picture and a fallback text, and asks for a repaint when either changes. Painting draws
 * the frame, then the picture in the rectangle worked out from the frame's contents area, or the
 * centred text while the picture is null.
 */
#include "ui/PictureBox.h"

#include <QPainter>

namespace ta {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {}

void PictureBox::setPicturePath(const QString& path) {
    m_path = path;
    setPicture(path.isEmpty() ? QPixmap() : QPixmap(path));
}

void PictureBox::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void PictureBox::setEmptyText(const QString& text) {
    m_emptyText = text;
    update();
}

QRect PictureBox::pictureRect() const {
    if (m_picture.isNull())
        return {};
    const QRect area = contentsRect();
    QSize size = m_picture.size();
    // The picture grows or shrinks to the limiting side: 100x50 in a 200x200 area becomes 200x100,
    // with 50 pixels free above and below.
    size.scale(area.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(area.center());
    return rect;
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (m_picture.isNull()) {
        if (!m_emptyText.isEmpty()) {
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(contentsRect(), Qt::AlignCenter, m_emptyText);
        }
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(pictureRect(), m_picture);
}

} // namespace ta
