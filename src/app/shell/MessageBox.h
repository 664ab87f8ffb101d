#pragma once
// Every message box of the program goes through here, so that tests can answer them without a
// modal loop.

#include <QMessageBox>
#include <QString>

#include <functional>

namespace ta {

struct MessageBoxRequest {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

class MessageBox {
public:
    // The usual title of the program's boxes.
    static QString DefaultTitle() { return QStringLiteral("信息："); }

    // Shows a modal box (one OK button unless asked otherwise) and returns the button pressed.
    static QMessageBox::StandardButton Show(QWidget* parent, const QString& text,
                                            const QString& title = DefaultTitle(),
                                            QMessageBox::Icon icon = QMessageBox::NoIcon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Gives the box's standard buttons their Chinese captions (确定, 取消, 是, 否, …).
    static void LabelButtons(QMessageBox& box);

    // Tests: every box is handed to `responder` instead of being shown; its answer is returned.
    // An empty responder shows real boxes again.
    using Responder = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
    static void SetResponder(Responder responder);
};

} // namespace ta
