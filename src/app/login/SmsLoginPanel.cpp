#include "app/login/SmsLoginPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "app/login/LoginTexts.h"
#include "app/login/PassportSession.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

QString SendSmsText() {
    return QStringLiteral("获取短信验证码");
}

// The words for a check kind that could not be read: the site's, else the transport's.
QString UnreadCheckText(const LoginVerifyAnswer& verify, const QString& reason) {
    return LoginRefusalText(LoginReply{LoginResult::NoAnswer, verify.message}, reason);
}

} // namespace

SmsLoginPanel::SmsLoginPanel(MainWindow& window, BookingClient& client, PassportSession& passport,
                             TodayLoginPauses pauses)
    : m_window(window), m_client(client), m_passport(passport), m_pauses(pauses),
      m_smsTimer(new QTimer(this)) {
    m_smsTimer->setObjectName(QStringLiteral("smsResend"));
    m_smsTimer->setInterval(1000);
    connect(m_smsTimer, &QTimer::timeout, this, [this] { onSmsCountdownTick(); });
    connect(&m_passport, &PassportSession::loginInFlightChanged, this,
            [this] { UpdateControls(); });
    Ui::MainWindowForm* ui = window.ui();
    connect(ui->获取短信验证码按钮, &QPushButton::clicked, this, [this] { onSendSmsClicked(); });
    connect(ui->短信登录按钮, &QPushButton::clicked, this, [this] { onSmsLoginClicked(); });
    connect(ui->短信验证码编辑框, &QLineEdit::returnPressed, this, [this] { onSmsLoginClicked(); });
    ui->获取短信验证码按钮->setText(SendSmsText());
}

SmsLoginPanel::~SmsLoginPanel() {
    m_jobs.StopAndJoin();
}

QString SmsLoginPanel::SlideOnlyText() {
    return QStringLiteral("该帐号登录需要网页上的滑动验证，本程序无法完成，请改用扫码登录。");
}

void SmsLoginPanel::Start() {
    m_window.ui()->短信提示标签->clear();
    UpdateControls();
}

void SmsLoginPanel::Drop() {
    m_smsInFlight = false;
    UpdateControls();
}

bool SmsLoginPanel::AccountTyped() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (!ui->编辑框1->text().isEmpty() && !ui->编辑框2->text().isEmpty())
        return true;
    MessageBox::Show(&m_window, QStringLiteral("请输入帐号密码！"));
    return false;
}

void SmsLoginPanel::onSendSmsClicked() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (ui->外形框2->isHidden() || m_smsInFlight || m_smsSecondsLeft > 0 ||
        m_passport.LoginInFlight() || !AccountTyped())
        return;
    const QString tail = ui->证件后四位编辑框->text().trimmed();
    static const QRegularExpression tailForm(QStringLiteral("^[0-9A-Za-z]{4}$"));
    if (!tailForm.match(tail).hasMatch()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入证件号码的后4位。"));
        return;
    }
    m_smsInFlight = true;
    UpdateControls();
    m_jobs.Run([this, opening = m_passport.Opening(), account = ui->编辑框1->text().toStdString(),
                tail = tail.toStdString()](std::stop_token stop) {
        m_passport.EnsureStarted(opening, stop);
        const LoginVerifyAnswer verify = m_client.CheckLoginVerify(account, stop);
        LoginReply sent;
        // Only an account that takes an SMS code gets one.
        if (TakesSmsCode(verify.kind))
            sent = m_client.SendLoginSms(account, tail, stop);
        Post([this, opening, verify, sent,
              reason = QString::fromStdString(BookingClient::LastError())] {
            if (opening == m_passport.Opening())
                onSmsSent(verify, sent, reason);
        });
    });
}

void SmsLoginPanel::onSmsSent(const LoginVerifyAnswer& verify, const LoginReply& sent,
                              const QString& reason) {
    m_smsInFlight = false;
    UpdateControls();
    switch (verify.kind) {
    case LoginCheckKind::Unread:
        MessageBox::Show(&m_window, UnreadCheckText(verify, reason));
        return;
    case LoginCheckKind::None:
        m_window.ui()->短信提示标签->setText(
            QStringLiteral("该帐号登录不需要短信验证码，请直接点击“确认登录”。"));
        return;
    case LoginCheckKind::SlideOnly:
        MessageBox::Show(&m_window, SlideOnlyText());
        return;
    case LoginCheckKind::SlideOrSms:
    case LoginCheckKind::Sms:
        break;
    }
    if (!sent.Done()) {
        MessageBox::Show(&m_window, LoginRefusalText(sent, reason));
        return;
    }
    // The countdown starts only once the site took the request.
    m_window.ui()->短信提示标签->setText(
        QStringLiteral("验证码已发送到帐号绑定的手机，请输入收到的6位验证码。"));
    m_smsSecondsLeft = static_cast<int>(m_pauses.smsResend.count());
    m_smsTimer->start();
    UpdateControls();
}

void SmsLoginPanel::onSmsCountdownTick() {
    if (m_smsSecondsLeft > 0)
        --m_smsSecondsLeft;
    if (m_smsSecondsLeft == 0)
        m_smsTimer->stop();
    UpdateControls();
}

void SmsLoginPanel::onSmsLoginClicked() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (ui->外形框2->isHidden() || m_passport.LoginInFlight() || m_smsInFlight || !AccountTyped())
        return;
    const QString code = ui->短信验证码编辑框->text().trimmed();
    static const QRegularExpression codeForm(QStringLiteral("^[0-9]{6}$"));
    if (!code.isEmpty() && !codeForm.match(code).hasMatch()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入6位短信验证码。"));
        return;
    }
    m_passport.SetLoginInFlight(true);
    UpdateControls();
    // The password goes from the edit box into the request and nowhere else.
    m_jobs.Run([this, opening = m_passport.Opening(), account = ui->编辑框1->text().toStdString(),
                password = ui->编辑框2->text().toStdString(),
                code = code.toStdString()](std::stop_token stop) {
        m_passport.EnsureStarted(opening, stop);
        SmsLoginOutcome outcome;
        outcome.verify = m_client.CheckLoginVerify(account, stop);
        const LoginCheckKind kind = outcome.verify.kind;
        // Kind SlideOrSms lets the traveller choose: the SMS code is the way this program goes.
        const bool needsCode = TakesSmsCode(kind);
        outcome.codeMissing = needsCode && code.empty();
        if (kind != LoginCheckKind::Unread && kind != LoginCheckKind::SlideOnly &&
            !outcome.codeMissing) {
            outcome.login =
                m_client.PasswordLogin(account, password, needsCode ? code : std::string(), stop);
            if (outcome.login.Done())
                outcome.session = m_client.FinishPassportLogin(stop);
        }
        outcome.reason = QString::fromStdString(BookingClient::LastError());
        Post([this, opening, outcome] {
            if (opening == m_passport.Opening())
                onSmsLoginDone(outcome);
        });
    });
}

void SmsLoginPanel::onSmsLoginDone(const SmsLoginOutcome& outcome) {
    m_passport.SetLoginInFlight(false);
    UpdateControls();
    if (outcome.verify.kind == LoginCheckKind::Unread) {
        MessageBox::Show(&m_window, UnreadCheckText(outcome.verify, outcome.reason));
    } else if (outcome.verify.kind == LoginCheckKind::SlideOnly) {
        MessageBox::Show(&m_window, SlideOnlyText());
    } else if (outcome.codeMissing) {
        MessageBox::Show(&m_window, QStringLiteral("请先获取短信验证码，并输入收到的6位验证码。"));
    } else if (!outcome.login.Done()) {
        MessageBox::Show(&m_window, LoginRefusalText(outcome.login, outcome.reason));
    } else if (!outcome.session.Done()) {
        MessageBox::Show(&m_window, QString::fromStdString(outcome.session.words));
    } else {
        m_window.ui()->短信验证码编辑框->clear();
        emit loggedIn();
    }
}

void SmsLoginPanel::UpdateControls() {
    Ui::MainWindowForm* ui = m_window.ui();
    const bool busy = m_passport.LoginInFlight();
    ui->获取短信验证码按钮->setEnabled(!busy && !m_smsInFlight && m_smsSecondsLeft == 0);
    ui->获取短信验证码按钮->setText(m_smsSecondsLeft > 0
                                        ? QStringLiteral("重新获取(%1)").arg(m_smsSecondsLeft)
                                        : SendSmsText());
    ui->短信登录按钮->setEnabled(!busy && !m_smsInFlight);
}

} // namespace ta
