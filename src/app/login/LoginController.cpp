#include "app/login/LoginController.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

#include "app/login/LoginTexts.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

constexpr int kQrPage = 0;
constexpr int kSmsPage = 1;

} // namespace

LoginController::LoginController(MainWindow& window, BookingClient& client, LoginPauses pauses,
                                 ProtocolSetting protocol, TodayLoginPauses today)
    : m_window(window), m_client(client), m_passport(client), m_captcha(window, client, pauses),
      m_qr(window, client, m_passport, today), m_sms(window, client, m_passport, today),
      m_passengers(window, client) {
    if (protocol == ProtocolSetting::Y2018)
        m_siteProtocol = SiteProtocol::Y2018;
    else if (protocol == ProtocolSetting::Today)
        m_siteProtocol = SiteProtocol::Today;
    connect(&m_captcha, &CaptchaPanel::loggedIn, this, [this] { onLoggedIn(); });
    connect(&m_qr, &QrLoginPanel::loggedIn, this, [this] { onLoggedIn(); });
    connect(&m_sms, &SmsLoginPanel::loggedIn, this, [this] { onLoggedIn(); });
    connect(&m_passengers, &PassengerList::passengersLoaded, this,
            [this] { emit passengersLoaded(); });

    Ui::MainWindowForm* ui = window.ui();
    connect(ui->超级按钮1, &QPushButton::clicked, this, [this] { onLoginClicked(); });
    connect(ui->验证码关闭按钮, &QPushButton::clicked, this, [this] { onCloseCaptcha(); });
    connect(ui->今日登录关闭按钮, &QPushButton::clicked, this, [this] { CloseToday(); });
    connect(ui->登录方式选择夹, &QTabWidget::currentChanged, this,
            [this](int index) { onTodayPageChanged(index); });
    connect(ui->退出登录按钮, &QPushButton::clicked, this, [this] { onLogoutClicked(); });
    // Enter in the password field is 登录12306, with the same checks.
    connect(ui->编辑框2, &QLineEdit::returnPressed, this, [this] { onLoginClicked(); });
    // Escape closes the open login panel, wherever the focus is in the window.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] { onCloseCaptcha(); });
}

LoginController::~LoginController() {
    m_jobs.StopAndJoin();
}

void LoginController::onLoginClicked() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (!ui->选择框1->isChecked()) {
        MessageBox::Show(&m_window, QStringLiteral("请先同意用户协议再登录。"));
        return;
    }
    // No code went to the phone: whatever was typed cannot be right, and the way on is to ask.
    const bool proof = m_window.PhoneProofNeeded();
    if (proof && !m_window.CodeSent()) {
        MessageBox::Show(&m_window, QStringLiteral("请先获取手机验证码"));
        return;
    }
    if (proof && ui->编辑框7->text() != ui->验证码编辑框->text()) {
        MessageBox::Show(&m_window, QStringLiteral("你的验证码错误"), QStringLiteral("错误"),
                         QMessageBox::Critical);
        return;
    }
    if (m_captcha.LoginInFlight() || m_loggedIn)
        return;
    if (m_siteProtocol) {
        ContinueLogin();
        return;
    }
    // The first login asks the site which protocol it speaks; the answer holds for the run.
    if (m_protocolInFlight)
        return;
    m_protocolInFlight = true;
    m_jobs.Run([this](std::stop_token stop) {
        const std::optional<SiteProtocol> protocol = m_client.DetectProtocol(stop);
        Post([this, protocol, reason = QString::fromStdString(BookingClient::LastError())] {
            onProtocolKnown(protocol, reason);
        });
    });
}

void LoginController::onProtocolKnown(std::optional<SiteProtocol> protocol, const QString& reason) {
    m_protocolInFlight = false;
    if (!protocol) {
        MessageBox::Show(&m_window, NoAnswerText(reason));
        return;
    }
    m_siteProtocol = protocol;
    m_window.AppendLog(*protocol == SiteProtocol::Today
                           ? QStringLiteral("网站使用现行登录方式：扫码登录或短信验证登录。\r\n")
                           : QStringLiteral("网站使用图片验证码登录。\r\n"));
    if (!m_captcha.LoginInFlight() && !m_loggedIn)
        ContinueLogin();
}

void LoginController::ContinueLogin() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (m_siteProtocol == SiteProtocol::Today) {
        // The QR code needs no account; the SMS page asks for the fields when it is used.
        OpenToday();
        return;
    }
    if (ui->编辑框1->text().isEmpty() || ui->编辑框2->text().isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入帐号密码！"));
        return;
    }
    m_captcha.Open();
    m_escape->setEnabled(true);
}

void LoginController::onCloseCaptcha() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (TodayOpen()) {
        CloseToday();
        return;
    }
    if (!m_captcha.IsOpen())
        return;
    m_captcha.Close();
    m_escape->setEnabled(false);
    // Back to the account fields; 登录12306 brings a fresh picture.
    if (ui->编辑框1->isEnabled())
        ui->编辑框1->setFocus(Qt::OtherFocusReason);
}

bool LoginController::TodayOpen() const {
    return !m_window.ui()->外形框2->isHidden();
}

void LoginController::OpenToday() {
    Ui::MainWindowForm* ui = m_window.ui();
    m_escape->setEnabled(true);
    if (TodayOpen())
        return;
    m_passport.NewOpening();
    m_passport.SetLoginInFlight(false);
    // The pages the site offers: without QR login only the SMS page can be chosen.
    const bool qrAllowed = m_client.QrLoginAllowed();
    ui->登录方式选择夹->setTabEnabled(kQrPage, qrAllowed);
    {
        const QSignalBlocker quiet(ui->登录方式选择夹);
        ui->登录方式选择夹->setCurrentIndex(qrAllowed ? kQrPage : kSmsPage);
    }
    m_sms.Start();
    ui->外形框2->setVisible(true);
    ui->外形框2->raise();
    if (qrAllowed) {
        m_qr.Start();
        return;
    }
    m_qr.Drop();
    m_jobs.Run([this, opening = m_passport.Opening()](std::stop_token stop) {
        m_passport.EnsureStarted(opening, stop);
    });
}

void LoginController::CloseToday() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (!TodayOpen())
        return;
    ui->外形框2->setVisible(false);
    m_escape->setEnabled(false);
    m_passport.NewOpening();
    m_passport.SetLoginInFlight(false);
    m_qr.Drop();
    m_sms.Drop();
    if (ui->编辑框1->isEnabled())
        ui->编辑框1->setFocus(Qt::OtherFocusReason);
}

void LoginController::onTodayPageChanged(int index) {
    if (TodayOpen())
        m_qr.onPageShown(index == kQrPage);
}

void LoginController::onLoggedIn() {
    m_loggedIn = true;
    Ui::MainWindowForm* ui = m_window.ui();
    // After a QR code the account box is empty: the name the site gave stands in it.
    const QString siteName = QString::fromStdString(m_client.AccountName());
    m_account =
        ui->编辑框1->text().isEmpty() && !siteName.isEmpty() ? siteName : ui->编辑框1->text();
    m_accountFromSite = m_account != ui->编辑框1->text();
    if (m_account.isEmpty())
        m_account = QStringLiteral("（扫码登录）");
    ShowLoginState();
    m_window.AppendLog(QStringLiteral("已登录：%1\r\n").arg(m_account));
    ui->外形框1->setVisible(false);
    ui->编辑框1->setEnabled(false);
    ui->编辑框2->setEnabled(false);
    // The password is not kept in the window once it has served.
    ui->编辑框2->clear();
    ui->超级按钮1->setEnabled(false);
    CloseToday();
    m_escape->setEnabled(false);
    m_captcha.SetLoggedIn(true);
    m_passengers.LoadForNewLogin();
    emit loggedIn();
}

void LoginController::OpenFields() {
    Ui::MainWindowForm* ui = m_window.ui();
    ui->编辑框1->setEnabled(true);
    ui->编辑框2->setEnabled(true);
    ui->超级按钮1->setEnabled(true);
}

void LoginController::onLoginLost() {
    if (!m_loggedIn)
        return;
    m_loggedIn = false;
    OpenFields();
    ShowLoginState();
    m_captcha.SetLoggedIn(false);
    // Today's login is a scan away: the frame opens on a fresh QR code at once.
    if (m_siteProtocol == SiteProtocol::Today)
        OpenToday();
}

void LoginController::onLogoutClicked() {
    if (!m_loggedIn || m_logoutInFlight)
        return;
    const QMessageBox::StandardButton answer = MessageBox::Show(
        &m_window,
        QStringLiteral("确定退出登录%1吗？退出后抢票任务等待重新登录，不会下单。").arg(m_account),
        MessageBox::DefaultTitle(), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_logoutInFlight = true;
    m_window.ui()->退出登录按钮->setEnabled(false);
    emit loggingOut();
    m_jobs.Run([this](std::stop_token stop) {
        m_client.Logout(stop);
        Post([this] { onLoggedOut(); });
    });
}

void LoginController::onLoggedOut() {
    m_logoutInFlight = false;
    m_loggedIn = false;
    OpenFields();
    if (m_accountFromSite)
        m_window.ui()->编辑框1->clear();
    // The list was the account's; a new login loads its own.
    m_passengers.Clear();
    m_window.AppendLog(QStringLiteral("已退出登录：%1。抢票任务等待重新登录。\r\n").arg(m_account));
    m_account.clear();
    m_accountFromSite = false;
    ShowLoginState();
    m_captcha.SetLoggedIn(false);
    emit loggedOut();
}

void LoginController::ShowLoginState() {
    Ui::MainWindowForm* ui = m_window.ui();
    QPushButton* logout = ui->退出登录按钮;
    logout->setVisible(m_loggedIn);
    logout->setEnabled(m_loggedIn && !m_logoutInFlight);
    if (m_loggedIn) {
        ui->编辑框1->setText(m_account);
        ui->编辑框1->setToolTip(PlainTip(QStringLiteral("已登录：%1").arg(m_account)));
        logout->setToolTip(PlainTip(QStringLiteral("退出登录%1").arg(m_account)));
    } else {
        ui->编辑框1->setToolTip({});
    }
}

} // namespace ta
