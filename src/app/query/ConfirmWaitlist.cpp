#include "app/query/ConfirmWaitlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>

#include <algorithm>

#include "app/query/ConfirmWindow.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "ui/FormSetup.h"
#include "ui_ConfirmWindow.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// 组合框5's items in the order of WaitlistMode.
constexpr WaitlistMode kModes[] = {WaitlistMode::Off, WaitlistMode::WhenSoldOut,
                                   WaitlistMode::Only};

QString ExtraText(const WaitlistExtra& extra) {
    return Q(extra.trainCode) + u' ' + Q(extra.trainDate);
}

// The departure of the grid's current row on the site's clock (kept as UTC so that no zone of
// the computer moves it); invalid when the window was not opened from that row.
QDateTime DepartureOf(const MainWindow& main, const Ui::ConfirmWindowForm* ui) {
    const QTableWidget* grid = main.ui()->高级表格1;
    const int row = grid->currentRow();
    const QTableWidgetItem* train = grid->item(row, 0);
    const QTableWidgetItem* from = grid->item(row, 1);
    if (train == nullptr || from == nullptr || train->text() != ui->编辑框1->text())
        return {};
    const QTime time = QTime::fromString(from->text().section(u'\n', 1).trimmed(), u"HH:mm");
    const QDate day = QDate::fromString(ui->编辑框2->text(), Qt::ISODate);
    return time.isValid() && day.isValid() ? QDateTime(day, time, Qt::UTC) : QDateTime();
}

} // namespace

ConfirmWaitlist::ConfirmWaitlist(ConfirmWindow& window, const MainWindow& main, bool todayRoad)
    : QObject(&window), m_window(window), m_today(todayRoad) {
    Ui::ConfirmWindowForm* ui = window.ui();
    ui->组合框6->addItem(QStringLiteral("最晚（网站最晚的截止时间）"), 0);
    for (int minutes : kWaitlistDeadlines)
        ui->组合框6->addItem(Q(WaitlistDeadlineText(minutes)), minutes);
    ui->组合框6->setCurrentIndex(0);
    // A deadline that is already past for this train cannot be honoured: offered greyed.
    const QDateTime departs = DepartureOf(main, ui);
    const QDateTime siteNow =
        QDateTime::fromMSecsSinceEpoch(main.clock().Now().toMSecsSinceEpoch(), Qt::UTC)
            .addSecs(std::chrono::seconds(kSiteUtcOffset).count());
    auto* deadlines = qobject_cast<QStandardItemModel*>(ui->组合框6->model());
    for (int i = 1; departs.isValid() && deadlines != nullptr && i < ui->组合框6->count(); ++i)
        if (departs.addSecs(-60LL * ui->组合框6->itemData(i).toInt()) <= siteNow)
            deadlines->item(i)->setEnabled(false);
    // The task's own train (on another date) first, then the other trains the grid shows.
    const QString own = ui->编辑框1->text();
    if (!own.isEmpty())
        ui->组合框7->addItem(own);
    const QTableWidget* grid = main.ui()->高级表格1;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* item = grid->item(row, 0);
        if (item != nullptr && !item->text().isEmpty() && ui->组合框7->findText(item->text()) < 0)
            ui->组合框7->addItem(item->text());
    }
    const QDate day = QDate::fromString(ui->编辑框2->text(), Qt::ISODate);
    ui->日期框3->setDate(day.isValid() ? day : main.ui()->日期框1->date());
    ui->组合框5->setCurrentIndex(0);
    ui->选择框14->setChecked(false);
    ui->透明标签19->setText(m_today ? WaitlistTip() : NoWaitlistTip());
    ui->分组框4->setToolTip(m_today ? QString() : PlainTip(NoWaitlistTip()));

    connect(ui->组合框5, &QComboBox::currentIndexChanged, this,
            [this](int index) { onModeChosen(index); });
    connect(ui->超级按钮5, &QPushButton::clicked, this, [this] { onAddExtra(); });
    connect(ui->超级按钮6, &QPushButton::clicked, this, [this] { onRemoveExtra(); });
    EnableControls();
}

void ConfirmWaitlist::onModeChosen(int) {
    EnableControls();
}

void ConfirmWaitlist::EnableControls() {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    ui->组合框5->setEnabled(m_today);
    const bool on = m_today && ui->组合框5->currentIndex() > 0;
    for (QWidget* control :
         {static_cast<QWidget*>(ui->组合框6), static_cast<QWidget*>(ui->选择框14),
          static_cast<QWidget*>(ui->组合框7), static_cast<QWidget*>(ui->日期框3),
          static_cast<QWidget*>(ui->超级按钮5), static_cast<QWidget*>(ui->超级按钮6),
          static_cast<QWidget*>(ui->列表框2)})
        control->setEnabled(on);
}

void ConfirmWaitlist::onAddExtra() {
    Ui::ConfirmWindowForm* ui = m_window.ui();
    const QString train = ui->组合框7->currentText().trimmed();
    if (train.isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请选择要同时候补的车次！"));
        return;
    }
    const WaitlistExtra extra{train.toStdString(),
                              ui->日期框3->date().toString(Qt::ISODate).toStdString()};
    const bool own = extra.trainCode == ui->编辑框1->text().toStdString() &&
                     extra.trainDate == ui->编辑框2->text().toStdString();
    if (own || std::find(m_extras.begin(), m_extras.end(), extra) != m_extras.end()) {
        MessageBox::Show(&m_window, QStringLiteral("该车次和日期已在候补中！"));
        return;
    }
    m_extras.push_back(extra);
    ui->列表框2->addItem(ExtraText(extra));
}

void ConfirmWaitlist::onRemoveExtra() {
    QListWidget* list = m_window.ui()->列表框2;
    const int row = list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_extras.size()))
        return;
    delete list->takeItem(row);
    m_extras.erase(m_extras.begin() + row);
}

WaitlistPlan ConfirmWaitlist::Plan() const {
    const Ui::ConfirmWindowForm* ui = m_window.ui();
    const int index = ui->组合框5->currentIndex();
    if (!m_today || index <= 0 || index >= static_cast<int>(std::size(kModes)))
        return {};
    return WaitlistPlan{kModes[index], ui->组合框6->currentData().toInt(),
                        ui->选择框14->isChecked(), m_extras};
}

} // namespace ta
