#include "app/shell/MainWindow.h"

#include "app/query/ResultGrid.h"
#include "app/shell/Clock.h"
#include "app/shell/ItemViewFit.h"
#include "app/shell/MessageBox.h"
#include "app/shell/ScreenFit.h"
#include "app/shell/Skin.h"
#include "app/shell/TitleClock.h"
#include "app/shell/WindowStretch.h"
#include "notify/VerificationCode.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

namespace ta {

namespace {

QTimer* MakeTimer(QObject* owner, const char* name) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QString::fromUtf8(name));
    timer->setInterval(0); // stopped until its owner sets an interval
    return timer;
}

} // namespace

MainWindow::MainWindow(const Clock& clock, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MainWindowForm>()), m_clock(clock) {
    m_ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose);
    move(50, 50);
    ApplyColumnWidths(this);
    SetUpStretch();
    OpenWithinScreen(this, QPoint(50, 50));
    MakeLabelsPlainText(this);

    // Date boxes show the site's day when the window was made; 日期框2 keeps it for the whole
    // run.
    const QDate today = m_clock.SiteToday();
    for (QDateEdit* box : {m_ui->日期框1, m_ui->日期框2, m_ui->日期框3, m_ui->日期框4})
        box->setDate(today);

    m_timers.时钟7 = MakeTimer(this, "时钟7");
    m_timers.时钟2 = MakeTimer(this, "时钟2");
    m_timers.时钟8 = MakeTimer(this, "时钟8");
    m_timers.时钟7->setInterval(1000);
    connect(m_timers.时钟7, &QTimer::timeout, this, &MainWindow::onTitleClockTick);
    m_timers.时钟7->start();

    // A grab runs for hours with a line per outcome: keep the newest lines, not every line.
    m_ui->编辑框5->setMaximumBlockCount(kLogLineLimit);

    connect(m_ui->高级选择夹1, &QTabWidget::currentChanged, this, &MainWindow::onPageChanged);
    connect(m_ui->选择框1, &QCheckBox::clicked, this, &MainWindow::onAgreementClicked);

    // The login fields in the order they are filled in: phone, its code, account, password,
    // agreement, then the login button (获取验证码 comes after them).
    const QList<QWidget*> loginOrder = {m_ui->编辑框6,   m_ui->编辑框7, m_ui->编辑框1,
                                        m_ui->编辑框2,   m_ui->选择框1, m_ui->超级按钮1,
                                        m_ui->超级按钮10};
    for (qsizetype i = 1; i < loginOrder.size(); ++i)
        setTabOrder(loginOrder[i - 1], loginOrder[i]);

    RunCreatedHandler();
}

MainWindow::~MainWindow() = default;

QString MainWindow::AgreementText() {
    return QStringLiteral("本软件仅用于交流学习使用，不可以用于任何商业用途，如发现将追究刑事责任，"
                          "请知晓，任何BUG遇到的问题都可以在关于里面扫描我的微信加我，备注：渡川"
                          "抢票助手。");
}

void MainWindow::RunCreatedHandler() {
    SetUpResultGrid();
    AppendLog(WelcomeLine());
    SetUpVerification();
    ApplySkin();
    // Measured in the skin's fonts: the header titles whole from the start.
    FitResultGrid(m_ui->高级表格1);
}

void MainWindow::SetUpResultGrid() {
    QTableWidget* grid = m_ui->高级表格1;
    // The grid's header row is the table's horizontal header; data rows start at table row 0.
    grid->setHorizontalHeaderLabels(ResultHeaderLabels());
    grid->horizontalHeader()->setFixedHeight(kResultRowHeight);
}

void MainWindow::SetUpStretch() {
    // The catalogue's size is the start size; the window may grow (up to maximized) or shrink to
    // fit a 1024-wide screen. The tables and the log take the room.
    resize(kStartSize);
    setMinimumSize(kLeastSize);
    auto* stretch = new WindowStretch(this);
    Ui::MainWindowForm* ui = m_ui.get();
    const StretchShare grow{0, 0, 1, 1};
    const StretchShare taller{0, 0, 0, 1};
    const StretchShare down{0, 1, 0, 0};
    stretch->Add(ui->分组框1, taller);
    stretch->Add(ui->超级列表框1, taller);
    stretch->Add(ui->高级选择夹1, grow);
    // Page 1: the result grid.
    stretch->Add(ui->分组框2, grow);
    stretch->Add(ui->高级表格1, grow);
    // Page 2: the task list takes half the height, the log row the other half and the width.
    stretch->Add(ui->分组框3, {0, 0, 1, 0.5});
    stretch->Add(ui->超级列表框2, {0, 0, 1, 0.5});
    stretch->Add(ui->分组框4, {0, 0.5, 1, 0.5});
    stretch->Add(ui->编辑框5, {0, 0.5, 1, 0.5});
    for (QWidget* control :
         {static_cast<QWidget*>(ui->超级按钮5), static_cast<QWidget*>(ui->超级按钮6),
          static_cast<QWidget*>(ui->选择框2), static_cast<QWidget*>(ui->透明标签20)})
        stretch->Add(control, {1, 0.5, 0, 0});
    stretch->Add(ui->分组框5, {1, 0.5, 0, 0});
    // Pages 3 and 4: the order tables; the countdown row stays below its table.
    stretch->Add(ui->分组框6, grow);
    stretch->Add(ui->超级列表框3, grow);
    for (QWidget* control :
         {static_cast<QWidget*>(ui->标签1), static_cast<QWidget*>(ui->透明标签17),
          static_cast<QWidget*>(ui->超级按钮7), static_cast<QWidget*>(ui->超级按钮8)})
        stretch->Add(control, down);
    stretch->Add(ui->分组框9, grow);
    stretch->Add(ui->超级列表框4, grow);

    // Whole texts: columns as wide as their texts, and a tip for a cell still cut.
    ShowCutTextsAsTips(ui->高级表格1);
    for (QTreeWidget* list : {ui->超级列表框1, ui->超级列表框2, ui->超级列表框3, ui->超级列表框4}) {
        KeepColumnsFitted(list);
        ShowCutTextsAsTips(list);
    }
    // The task list's and the order tables' last column is the state the traveller looks for.
    for (QTreeWidget* list : {ui->超级列表框2, ui->超级列表框3, ui->超级列表框4})
        ShareWidthAmongColumns(list);
    // The passenger list is narrow: name, ticket type and document show, the rest is in each
    // row's tip, and nothing scrolls sideways.
    for (int column : {0, 2, 4, 6})
        ui->超级列表框1->setColumnHidden(column, true);
    ui->超级列表框1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ShareWidthAmongColumns(ui->超级列表框1);
}

void MainWindow::SetUpVerification() {
    m_ui->标签2->setText(QStringLiteral("60"));
    m_ui->验证码编辑框->setText(QString::fromStdString(MakeVerificationCode()));
}

void MainWindow::AppendLog(const QString& line) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, line] { AppendLog(line); }, Qt::QueuedConnection);
        return;
    }
    QPlainTextEdit* log = m_ui->编辑框5;
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    log->moveCursor(QTextCursor::End);
    log->insertPlainText(text);
    log->ensureCursorVisible();
}

void MainWindow::onTitleClockTick() {
    setWindowTitle(TitleCaption(m_clock.Now(), m_siteNowMs ? m_siteNowMs() : std::nullopt));
}

void MainWindow::onPageChanged(int index) {
    if (index == kUnfinishedOrderPage)
        emit unfinishedOrderLoadRequested();
}

void MainWindow::onAgreementClicked() {
    MessageBox::Show(this, AgreementText());
}

} // namespace ta
