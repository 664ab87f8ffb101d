#include "app/query/ResultGrid.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTableWidget>

#include "booking/SaleState.h"
#include "text/TextOps.h"

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The grid's own line break; the site's CR LF would show as a stray glyph in a cell.
const QString kCellLineBreak = QStringLiteral("\n");

} // namespace

QStringList ResultHeaderLabels() {
    return {QStringLiteral("车次"),   QStringLiteral("出发站"),  QStringLiteral("到达站"),
            QStringLiteral("用时"),   QStringLiteral("商务座"),  QStringLiteral("一等座"),
            QStringLiteral("二等座"), QStringLiteral("软卧"),    QStringLiteral("硬卧"),
            QStringLiteral("软座"),   QStringLiteral("硬座"),    QStringLiteral("无座"),
            QStringLiteral("其他"),   QStringLiteral("能否购票")};
}

// The last column: "√" for a train that can be ordered; the site's own words for one that opens
// later, is in maintenance hours or cancelled; "×" for the rest.
static QString SaleCell(const TrainRow& t) {
    switch (SaleKindOf(t)) {
    case SaleKind::Bookable:
        return QStringLiteral("√");
    case SaleKind::NotYetOnSale:
    case SaleKind::Maintenance:
    case SaleKind::Cancelled:
        return Q(SaleNoteOf(t));
    case SaleKind::Closed:
        break;
    }
    return QStringLiteral("×");
}

std::vector<QString> ResultCells(const TrainRow& t) {
    return {Q(t.trainCode),
            Q(t.fromStation + "|" + t.fromTelecode) + kCellLineBreak + Q(t.departTime),
            Q(t.toStation + "|" + t.toTelecode) + kCellLineBreak + Q(t.arriveTime),
            Q(t.duration),
            Q(t.businessSeats),
            Q(t.firstClassSeats),
            Q(t.secondClassSeats),
            Q(t.softSleepers),
            Q(t.hardSleepers),
            Q(t.softSeats),
            Q(t.hardSeats),
            Q(t.noSeats),
            Q(t.otherSeats),
            SaleCell(t)};
}

void ShowTrains(QTableWidget* grid, const std::vector<TrainRow>& trains) {
    // One repaint for the whole list instead of one per cell.
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->setRowCount(0);
    grid->setHorizontalHeaderLabels(ResultHeaderLabels());
    grid->horizontalHeader()->setFixedHeight(kResultRowHeight);
    grid->setColumnWidth(0, 50);
    grid->setColumnWidth(1, 80);
    grid->setColumnWidth(2, 80);
    grid->setColumnWidth(3, 60);
    grid->setColumnWidth(13, 60);
    grid->verticalHeader()->setDefaultSectionSize(kResultRowHeight);
    grid->setWordWrap(true);

    grid->setRowCount(static_cast<int>(trains.size()));
    const QBrush grey(QColor(128, 128, 128));
    for (int row = 0; row < static_cast<int>(trains.size()); ++row) {
        const TrainRow& train = trains[static_cast<std::size_t>(row)];
        const std::vector<QString> cells = ResultCells(train);
        for (int column = 0; column < kResultColumns; ++column) {
            auto* item = new QTableWidgetItem(cells[static_cast<std::size_t>(column)]);
            if (SaleKindOf(train) != SaleKind::Bookable)
                item->setForeground(grey);
            grid->setItem(row, column, item);
        }
        grid->setRowHeight(row, kResultRowHeight);
    }
    grid->setUpdatesEnabled(true);
}

QString ResultCaption(const QString& date, const QString& from, const QString& to, int trains) {
    return QStringLiteral("出发日期:") + date + QStringLiteral("  ") +
           Q(TextBefore(from.toStdString(), "|")) + QStringLiteral("->") +
           Q(TextBefore(to.toStdString(), "|")) + QStringLiteral("(共查询到") +
           QString::number(trains) + QStringLiteral("趟列车)");
}

QString StationOfCell(const QString& cell) {
    return cell.section(kCellLineBreak, 0, 0);
}

} // namespace ta
