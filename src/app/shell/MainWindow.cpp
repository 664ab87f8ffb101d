#include "app/shell/MainWindow.h"

#include "app/query/ResultGrid.h"
#include "app/shell/Clock.h"
#include "app/shell/MessageBox.h"
#include "app/shell/Skin.h"
#include "app/shell/TitleClock.h"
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
    FixOuterSize(this, QSize(1088, 542));
    ApplyColumnWidths(this);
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
}

void MainWindow::SetUpResultGrid() {
    QTableWidget* grid = m_ui->高级表格1;
    // The grid's header row is the table's horizontal header; data rows start at table row 0.
    grid->setHorizontalHeaderLabels(ResultHeaderLabels());
    grid->horizontalHeader()->setFixedHeight(40);
    grid->setColumnWidth(13, 60);
    grid->setColumnWidth(0, 40);
    grid->setColumnWidth(2, 60);
    grid->setColumnWidth(3, 60);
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
    setWindowTitle(TitleCaption(m_clock.Now()));
}

void MainWindow::onPageChanged(int index) {
    if (index == kUnfinishedOrderPage)
        emit unfinishedOrderLoadRequested();
}

void MainWindow::onAgreementClicked() {
    MessageBox::Show(this, AgreementText());
}

} // namespace ta
