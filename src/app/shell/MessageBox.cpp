#include "app/shell/MessageBox.h"

namespace ta {

namespace {
MessageBox::Responder& CurrentResponder() {
    static MessageBox::Responder responder;
    return responder;
}
} // namespace

QMessageBox::StandardButton MessageBox::Show(QWidget* parent, const QString& text,
                                             const QString& title, QMessageBox::Icon icon,
                                             QMessageBox::StandardButtons buttons) {
    if (const Responder& responder = CurrentResponder())
        return responder(MessageBoxRequest{title, text, icon, buttons});
    QMessageBox box(icon, title, text, buttons, parent);
    // Boxes carry the site's texts: shown as they are, never as rich text (which could load
    // files, show pictures or hold links).
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::SetResponder(Responder responder) {
    CurrentResponder() = std::move(responder);
}

} // namespace ta
