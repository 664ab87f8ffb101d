#include "app/shell/MessageBox.h"

#include <QAbstractButton>

#include <utility>

namespace ta {

namespace {
MessageBox::Responder& CurrentResponder() {
    static MessageBox::Responder responder;
    return responder;
}
} // namespace

void MessageBox::LabelButtons(QMessageBox& box) {
    // Qt's own captions are English unless a translation is installed; the program speaks
    // Chinese throughout, its boxes included.
    static const std::pair<QMessageBox::StandardButton, const char*> kCaptions[] = {
        {QMessageBox::Ok, "确定"},         {QMessageBox::Cancel, "取消"},
        {QMessageBox::Yes, "是"},          {QMessageBox::No, "否"},
        {QMessageBox::Close, "关闭"},      {QMessageBox::Retry, "重试"},
        {QMessageBox::Ignore, "忽略"},     {QMessageBox::Abort, "中止"},
        {QMessageBox::Save, "保存"},       {QMessageBox::Discard, "放弃"},
        {QMessageBox::Apply, "应用"},      {QMessageBox::Help, "帮助"},
        {QMessageBox::YesToAll, "全部是"}, {QMessageBox::NoToAll, "全部否"},
    };
    for (const auto& [button, caption] : kCaptions) {
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromUtf8(caption));
    }
}

QMessageBox::StandardButton MessageBox::Show(QWidget* parent, const QString& text,
                                             const QString& title, QMessageBox::Icon icon,
                                             QMessageBox::StandardButtons buttons) {
    if (const Responder& responder = CurrentResponder())
        return responder(MessageBoxRequest{title, text, icon, buttons});
    QMessageBox box(icon, title, text, buttons, parent);
    LabelButtons(box);
    // Boxes carry the site's texts: shown as they are, never as rich text (which could load
    // files, show pictures or hold links).
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::SetResponder(Responder responder) {
    CurrentResponder() = std::move(responder);
}

} // namespace ta
