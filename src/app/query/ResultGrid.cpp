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

// Minutes of an "HH:MM" text (hours may pass 24 in a duration); -1 when it is not one.
int MinutesOf(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 3 != text.size())
        return -1;
    bool hoursRead = false;
    bool minutesRead = false;
    const int hours = Q(text.substr(0, colon)).toInt(&hoursRead);
    const int minutes = Q(text.substr(colon + 1)).toInt(&minutesRead);
    if (!hoursRead || !minutesRead || hours < 0 || minutes < 0 || minutes > 59)
        return -1;
    return hours * 60 + minutes;
}

// The classes without a column of their own, in the order the site lists them.
QString OtherClasses(const TrainRow& t) {
    const std::pair<const char*, const std::string*> classes[] = {
        {"特等座", &t.count25},
        {"高级动卧", &t.count20},
        {"高级软卧", &t.superiorSoftSleepers},
        {"动卧", &t.emuSleepers},
        {"其他", &t.otherSeats}};
    QStringList lines;
    for (const auto& [name, count] : classes) {
        // "--": the class is not sold on this train; listing it would only crowd the cell.
        if (!count->empty() && *count != "--")
            lines << QString::fromUtf8(name) + QLatin1Char(' ') + Q(*count);
    }
    return lines.join(kCellLineBreak);
}

// The grid's least column widths; columns widen beyond them to fit their texts.
constexpr std::pair<int, int> kLeastWidths[] = {{0, 50}, {1, 80}, {2, 80}, {3, 60}, {13, 60}};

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

QString ArrivalText(const std::string& departTime, const std::string& duration,
                    const std::string& arriveTime) {
    const int depart = MinutesOf(departTime);
    const int length = MinutesOf(duration);
    const int arrive = MinutesOf(arriveTime);
    int days = 0;
    if (depart >= 0 && length >= 0)
        days = (depart + length) / (24 * 60);
    else if (depart >= 0 && arrive >= 0 && arrive < depart)
        days = 1;
    if (days == 0)
        return Q(arriveTime);
    if (days == 1)
        return QStringLiteral("次日") + Q(arriveTime);
    return QStringLiteral("+%1日").arg(days) + Q(arriveTime);
}

std::vector<QString> ResultCells(const TrainRow& t) {
    return {Q(t.trainCode),
            Q(t.fromStation + "|" + t.fromTelecode) + kCellLineBreak + Q(t.departTime),
            Q(t.toStation + "|" + t.toTelecode) + kCellLineBreak +
                ArrivalText(t.departTime, t.duration, t.arriveTime),
            Q(t.duration),
            Q(t.businessSeats),
            Q(t.firstClassSeats),
            Q(t.secondClassSeats),
            Q(t.softSleepers),
            Q(t.hardSleepers),
            Q(t.softSeats),
            Q(t.hardSeats),
            Q(t.noSeats),
            OtherClasses(t),
            SaleCell(t)};
}

void ShowTrains(QTableWidget* grid, const std::vector<TrainRow>& trains) {
    // One repaint for the whole list instead of one per cell.
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->setRowCount(0);
    grid->setHorizontalHeaderLabels(ResultHeaderLabels());
    grid->horizontalHeader()->setFixedHeight(kResultRowHeight);
    grid->verticalHeader()->setDefaultSectionSize(kResultRowHeight);
    // Lines break only where the cell text does: "上海虹桥|AOH" stays whole on its line and the
    // time below it stays in view.
    grid->setWordWrap(false);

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
    }
    FitResultGrid(grid);
    grid->setUpdatesEnabled(true);
}

void FitResultGrid(QTableWidget* grid) {
    grid->ensurePolished();
    grid->horizontalHeader()->ensurePolished();
    grid->resizeColumnsToContents();
    for (const auto& [column, least] : kLeastWidths)
        grid->setColumnWidth(column, std::max(least, grid->columnWidth(column)));
    grid->resizeRowsToContents();
    for (int row = 0; row < grid->rowCount(); ++row)
        grid->setRowHeight(row, std::max(kResultRowHeight, grid->rowHeight(row)));
}

QString ResultCaption(const QString& date, const QString& from, const QString& to, int trains,
                      bool student) {
    QString caption = QStringLiteral("出发日期:") + date + QStringLiteral("  ") +
                      Q(TextBefore(from.toStdString(), "|")) + QStringLiteral("->") +
                      Q(TextBefore(to.toStdString(), "|")) + QStringLiteral("(共查询到") +
                      QString::number(trains) + QStringLiteral("趟列车)");
    if (student)
        caption += QStringLiteral("  学生票");
    return caption;
}

QString StationOfCell(const QString& cell) {
    return cell.section(kCellLineBreak, 0, 0);
}

} // namespace ta
