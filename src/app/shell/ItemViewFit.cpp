#include "app/shell/ItemViewFit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <vector>

#include "ui/FormSetup.h"

namespace ta {

namespace {

constexpr char kLeastWidths[] = "taLeastColumnWidths";

class CutTextTips : public QObject {
public:
    explicit CutTextTips(QAbstractItemView* view) : QObject(view), m_view(view) {
        view->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || watched != m_view->viewport())
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
            return false; // the view shows the cell's own tip, or none
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = m_view->visualRect(index);
        if (text.isEmpty() || !IsCut(index, cell)) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(help->globalPos(), PlainTip(text), m_view->viewport(), cell);
        return true;
    }

private:
    bool IsCut(const QModelIndex& index, const QRect& cell) const {
        QStyleOptionViewItem option;
        option.initFrom(m_view);
        option.font = m_view->font();
        option.rect = cell;
        option.features = QStyleOptionViewItem::HasDisplay;
        const QSize wanted = m_view->itemDelegateForIndex(index)->sizeHint(option, index);
        return wanted.width() > cell.width() || wanted.height() > cell.height();
    }

    QAbstractItemView* m_view;
};

} // namespace

void ShowCutTextsAsTips(QAbstractItemView* view) {
    new CutTextTips(view);
}

void FitColumnsNow(QTreeWidget* list) {
    const QList<QVariant> least = list->property(kLeastWidths).toList();
    for (int column = 0; column < list->columnCount(); ++column) {
        const int fitted =
            std::max(list->header()->sectionSizeHint(column),
                     static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column));
        const int floor = column < least.size() ? least[column].toInt() : 0;
        list->setColumnWidth(column, std::max(floor, fitted));
    }
}

void KeepColumnsFitted(QTreeWidget* list) {
    QList<QVariant> least;
    for (int column = 0; column < list->columnCount(); ++column)
        least << list->columnWidth(column);
    list->setProperty(kLeastWidths, least);

    // One fit after a burst of changes (a whole list filled), on the window's next turn.
    auto* pending = new QTimer(list);
    pending->setSingleShot(true);
    pending->setInterval(0);
    QObject::connect(pending, &QTimer::timeout, list, [list] { FitColumnsNow(list); });
    QAbstractItemModel* model = list->model();
    const auto schedule = [pending] { pending->start(); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, schedule);
    QObject::connect(model, &QAbstractItemModel::dataChanged, pending, schedule);
    QObject::connect(model, &QAbstractItemModel::modelReset, pending, schedule);
}

} // namespace ta
