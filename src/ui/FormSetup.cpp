#include "ui/FormSetup.h"

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QTreeWidget>
#include <QWidget>

// Q_INIT_RESOURCE declares a function and must not be used inside a namespace, hence this global
// helper.
static void initResources() {
    Q_INIT_RESOURCE(ui);
}

namespace ta {

void ApplyColumnWidths(QWidget* root) {
    const auto lists = root->findChildren<QTreeWidget*>();
    for (QTreeWidget* list : lists) {
        // Skipping empty parts moves later widths up: "40,,80" sets columns 0 and 1. A list
        // without the property gives no parts and keeps its widths.
        const QStringList widths =
            list->property("columnWidths").toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int column = 0; column < widths.size(); ++column)
            list->setColumnWidth(column, widths[column].toInt());
    }
}

void MakeLabelsPlainText(QWidget* root) {
    const auto labels = root->findChildren<QLabel*>();
    // The default format guesses rich text from the content; plain text shows markup as typed
    // characters.
    for (QLabel* label : labels)
        label->setTextFormat(Qt::PlainText);
}

QString PlainTip(const QString& text) {
    if (text.isEmpty())
        return {};
    // Escaped inside a paragraph: always rich text, whatever the text looks like, and never
    // markup of its own. Line breaks and runs of blanks stay as they are.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void FitToControls(QWidget* window) {
    QRect used;
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A control the form hides on purpose takes no room.
        if (control->isWindow() ||
            (control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->isHidden()))
            continue;
        used |= control->geometry();
    }
    constexpr int kRoom = 3;
    window->setFixedSize(
        window->size().expandedTo(QSize(used.right() + 1 + kRoom, used.bottom() + 1 + kRoom)));
}

void InstallFontFallbacks() {
    const QString zenHei = QStringLiteral("WenQuanYi Zen Hei");
    // Substitutes are tried in the listed order when the family asked for is not installed, so
    // zenHei comes last.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                                QStringLiteral("Noto Serif CJK SC"), zenHei});
    QFont::insertSubstitutions(QStringLiteral("新宋体"),
                               {QStringLiteral("NSimSun"), QStringLiteral("AR PL UMing CN"),
                                QStringLiteral("Noto Serif CJK SC"), zenHei});
    QFont::insertSubstitutions(QStringLiteral("楷体"),
                               {QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
                                QStringLiteral("AR PL KaitiM GB"), zenHei});
    QFont::insertSubstitutions(
        QStringLiteral("黑体"),
        {QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC"), zenHei});
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
                               {QStringLiteral("Microsoft YaHei"),
                                QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("WenQuanYi Micro Hei"), zenHei});
}

void InitUiResources() {
    initResources();
}

} // namespace ta
