#pragma once
// A picture box: shows one picture scaled to fit (aspect kept, centred) and may hold child
// controls drawn over it.

#include <QFrame>
#include <QPixmap>
#include <QString>

namespace ta {

class PictureBox : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString picturePath READ picturePath WRITE setPicturePath)

public:
    explicit PictureBox(QWidget* parent = nullptr);

    QString picturePath() const { return m_path; }
    // A resource or file path; an empty path shows nothing.
    void setPicturePath(const QString& path);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    // Shown centred while there is no picture (e.g. while one loads); empty: nothing.
    void setEmptyText(const QString& text);
    const QString& emptyText() const { return m_emptyText; }
    // Where the picture is drawn inside the box.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QPixmap m_picture;
    QString m_emptyText;
};

} // namespace ta
