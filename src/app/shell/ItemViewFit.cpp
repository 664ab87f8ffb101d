#include "app/shell/ItemViewFit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

#include "ui/FormSetup.h"

namespace ta {

namespace {

constexpr char kLeastWidths[] = "taLeastColumnWidths";
constexpr char kShareWidth[] = "taShareWidth";
// A column cut to share the width keeps at least this much.
constexpr int kLeastSharedWidth = 48;

// The widest width every column may keep so that all of `widths` fit into `room` (no cap when
// they fit, kLeastSharedWidth when even that is too wide).
int SharedCap(const std::vector<int>& widths, int room) {
    const auto total = [&widths](int cap) {
        int sum = 0;
        for (int width : widths)
            sum += std::min(width, cap);
        return sum;
    };
    int high = 0;
    for (int width : widths)
        high = std::max(high, width);
    if (total(high) <= room)
        return high;
    int low = kLeastSharedWidth;
    if (total(low) >= room)
        return low;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (total(middle) <= room ? low : high) = middle;
    }
    return low;
}

// Fits the columns again when the list's viewport changes width.
class ResizeRefit : public QObject {
public:
    explicit ResizeRefit(QTreeWidget* list) : QObject(list), m_list(list) {
        list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == m_list->viewport())
            FitColumnsNow(m_list);
        return false;
    }

private:
    QTreeWidget* m_list;
};

class CutTextTips : public QObject {
public:
    explicit CutTextTips(QAbstractItemView* view) : QObject(view), m_view(view) {
        // Tool tip events for cells arrive at the viewport, not at the view itself.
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
    std::vector<int> fitted;
    std::vector<int> widths;
    for (int column = 0; column < list->columnCount(); ++column) {
        fitted.push_back(
            std::max(list->header()->sectionSizeHint(column),
                     static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column)));
        const int floor = column < least.size() ? least[column].toInt() : 0;
        widths.push_back(std::max(floor, fitted.back()));
    }
    int cap = std::numeric_limits<int>::max();
    if (list->property(kShareWidth).toBool()) {
        // Only the columns in view share the room; past it, the form's widths give way first.
        const auto shown = [list](const std::vector<int>& all) {
            std::vector<int> visible;
            for (int column = 0; column < list->columnCount(); ++column)
                if (!list->isColumnHidden(column))
                    visible.push_back(all[static_cast<std::size_t>(column)]);
            return visible;
        };
        const int room = list->viewport()->width();
        const std::vector<int> wanted = shown(widths);
        if (std::accumulate(wanted.begin(), wanted.end(), 0) > room)
            widths = fitted;
        cap = SharedCap(shown(widths), room);
    }
    for (int column = 0; column < list->columnCount(); ++column)
        list->setColumnWidth(column, std::min(widths[static_cast<std::size_t>(column)], cap));
}

void ShareWidthAmongColumns(QTreeWidget* list) {
    list->setProperty(kShareWidth, true);
    new ResizeRefit(list);
    FitColumnsNow(list);
}

void KeepColumnsFitted(QTreeWidget* list) {
    // Call this once the form's widths are set: the current widths become the floor.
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
    // Starting a running timer restarts it, so 200 rows inserted in one go cause one fit.
    const auto schedule = [pending] { pending->start(); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, schedule);
    QObject::connect(model, &QAbstractItemModel::dataChanged, pending, schedule);
    QObject::connect(model, &QAbstractItemModel::modelReset, pending, schedule);
}

} // namespace ta
