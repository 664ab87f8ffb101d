#include "ui/FormSetup.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

static void initResources() {
    Q_INIT_RESOURCE(ui);
}

namespace ta {

void ApplyColumnWidths(QWidget* root) {
    const auto lists = root->findChildren<QTreeWidget*>();
    for (QTreeWidget* list : lists) {
        const QStringList widths =
            list->property("columnWidths").toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int column = 0; column < widths.size(); ++column)
            list->setColumnWidth(column, widths[column].toInt());
    }
}

void MakeLabelsPlainText(QWidget* root) {
    const auto labels = root->findChildren<QLabel*>();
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

namespace {

// Re-fits the client area whenever the window system reports a different frame.
class OuterSizeKeeper : public QObject {
public:
    OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), m_outer(outer) {
        window->installEventFilter(this);
        Fit(window);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            Fit(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Fit(QWidget* window) {
        QMargins margins;
        if (const QWindow* handle = window->windowHandle())
            margins = handle->frameMargins();
        const QSize client(m_outer.width() - margins.left() - margins.right(),
                           m_outer.height() - margins.top() - margins.bottom());
        if (window->size() != client || window->minimumSize() != client)
            window->setFixedSize(client);
    }

    QSize m_outer;
};

} // namespace

void FixOuterSize(QWidget* window, QSize outer) {
    new OuterSizeKeeper(window, outer);
}

void InstallFontFallbacks() {
    const QString zenHei = QStringLiteral("WenQuanYi Zen Hei");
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
