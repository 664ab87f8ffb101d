#include "app/login/TodayLoginController.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include "app/login/CaptchaPicture.h"
#include "app/login/LoginController.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "booking/today/PassportAnswers.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

// These are tab indexes of 登录方式选择夹 and must follow the order of its pages.
constexpr int kQrPage = 0;
constexpr int kSmsPage = 1;
// FinishPassportLogin reports success by exactly this text; any other result is shown to the user
// as the reason.
const std::string kSuccess = "成功";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString SendSmsText() {
    return QStringLiteral("获取短信验证码");
}

// login_check_code: what the account needs beside its password.
constexpr int kNoCheck = 0;
// Besides 0 and 2, -1 means that no usable answer came. Any other code, 1 or 3 for example, is
// handled as an account that takes an SMS code.
constexpr int kSlideOnly = 2;

} // namespace

TodayLoginController::TodayLoginController(MainWindow& window, BookingClient& client,
                                           TodayLoginPauses pauses)
    : m_window(window), m_client(client), m_pauses(pauses), m_qrPoll(new QTimer(this)),
      m_smsTimer(new QTimer(this)) {
    m_qrPoll->setObjectName(QStringLiteral("qrPoll"));
    m_qrPoll->setInterval(m_pauses.qrPoll);
    connect(m_qrPoll, &QTimer::timeout, this, [this] { onQrPollTick(); });
    m_smsTimer->setObjectName(QStringLiteral("smsResend"));
    // Fixed at one second, because each tick takes exactly one off m_smsSecondsLeft.
    m_smsTimer->setInterval(1000);
    connect(m_smsTimer, &QTimer::timeout, this, [this] { onSmsCountdownTick(); });

    Ui::MainWindowForm* ui = window.ui();
    connect(ui->登录方式选择夹, &QTabWidget::currentChanged, this,
            [this](int index) { onModeChanged(index); });
    connect(ui->刷新二维码按钮, &QPushButton::clicked, this, [this] { onRefreshQrClicked(); });
    connect(ui->获取短信验证码按钮, &QPushButton::clicked, this, [this] { onSendSmsClicked(); });
    connect(ui->短信登录按钮, &QPushButton::clicked, this, [this] { onSmsLoginClicked(); });
    // Enter arrives here even while the login button is disabled, so onSmsLoginClicked has to test
    // the in-flight flags itself.
    connect(ui->短信验证码编辑框, &QLineEdit::returnPressed, this, [this] { onSmsLoginClicked(); });
    connect(ui->今日登录关闭按钮, &QPushButton::clicked, this, [this] { Close(); });
    ui->二维码图片框->installEventFilter(this);
    ui->二维码图片框->setCursor(Qt::PointingHandCursor);
    ui->获取短信验证码按钮->setText(SendSmsText());
}

// Jobs capture `this` and use m_client and m_startMutex, so they must have ended before any member
// goes. Results still queued for this object are discarded by Qt when the QObject is destroyed.
TodayLoginController::~TodayLoginController() {
    m_jobs.StopAndJoin();
}

QString TodayLoginController::StateText(QrState state) {
    switch (state) {
    case QrState::None:
        return {};
    case QrState::Loading:
        return QStringLiteral("二维码加载中…");
    case QrState::Waiting:
        return QStringLiteral("请用12306手机客户端扫描二维码");
    case QrState::Scanned:
        return QStringLiteral("已扫描，请在手机上确认");
    case QrState::LoggingIn:
        return QStringLiteral("已确认，正在登录…");
    case QrState::Expired:
        return QStringLiteral("二维码已失效，请点击二维码刷新");
    case QrState::SiteError:
        return QStringLiteral("网站系统异常，请点击二维码刷新");
    case QrState::Failed:
        return QStringLiteral("二维码没有取到，请点击“刷新二维码”再试");
    }
    return {};
}

QString TodayLoginController::SlideOnlyText() {
    return QStringLiteral("该帐号登录需要网页上的滑动验证，本程序无法完成，请改用扫码登录。");
}

// isHidden() looks at the panel's own flag only, so the answer stays right while the main window
// itself is not shown; isVisible() would then say false.
bool TodayLoginController::IsOpen() const {
    return !m_window.ui()->外形框2->isHidden();
}

bool TodayLoginController::QrPageShown() const {
    return m_window.ui()->登录方式选择夹->currentIndex() == kQrPage;
}

void TodayLoginController::Open() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (IsOpen())
        return;
    // Counting up first makes the first opening 1, so it never equals the initial 0 of
    // m_startedOpening and the session is really started.
    const int opening = ++m_opening;
    ++m_qrGeneration;
    m_uuid.clear();
    m_qrCheckInFlight = false;
    m_loginInFlight = false;
    // The modes the site offers: without QR login only the SMS page can be chosen.
    const bool qrAllowed = m_client.QrLoginAllowed();
    // Disabling the current tab can move the selection and emit currentChanged. onModeChanged
    // ignores that, since the panel is still hidden here.
    ui->登录方式选择夹->setTabEnabled(kQrPage, qrAllowed);
    {
        // The page is chosen without onModeChanged; the lines below start the work of the chosen
        // page themselves.
        const QSignalBlocker quiet(ui->登录方式选择夹);
        ui->登录方式选择夹->setCurrentIndex(qrAllowed ? kQrPage : kSmsPage);
    }
    ui->短信提示标签->clear();
    ui->外形框2->setVisible(true);
    ui->外形框2->raise();
    if (QrPageShown()) {
        CreateQrCode();
        return;
    }
    SetQrState(QrState::None);
    // Starts the session ahead of the first SMS action. Later jobs of this opening pass the same
    // number and do not start it again.
    m_jobs.Run([this, opening](std::stop_token stop) { EnsurePassportStarted(opening, stop); });
    UpdateControls();
}

// Requests already running are not stopped, only their results are dropped. The SMS countdown also
// runs on, so closing and reopening the panel does not shorten the wait for another code.
void TodayLoginController::Close() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (!IsOpen())
        return;
    ui->外形框2->setVisible(false);
    m_qrPoll->stop();
    // The code on screen is dropped: whatever its requests still bring changes nothing.
    ++m_qrGeneration;
    // SMS jobs compare this number when their result arrives. Since the result is then dropped,
    // the in-flight flags have to be cleared here.
    ++m_opening;
    m_uuid.clear();
    m_qrCheckInFlight = false;
    m_loginInFlight = false;
    m_smsInFlight = false;
    ui->二维码图片框->setPicture(QPixmap());
    SetQrState(QrState::None);
    if (ui->编辑框1->isEnabled())
        ui->编辑框1->setFocus(Qt::OtherFocusReason);
}

void TodayLoginController::onModeChanged(int index) {
    if (!IsOpen())
        return;
    if (index != kQrPage) {
        // Nobody looks at the code: its state is not asked meanwhile.
        m_qrPoll->stop();
        UpdateControls();
        return;
    }
    // Only a code that can still be scanned or confirmed is polled again. A spent or failed one
    // stays on show until it is refreshed, and None means that this opening has not asked for a
    // code yet.
    if (m_qrState == QrState::Waiting || m_qrState == QrState::Scanned)
        m_qrPoll->start();
    else if (m_qrState == QrState::None)
        CreateQrCode();
    UpdateControls();
}

void TodayLoginController::onRefreshQrClicked() {
    if (!IsOpen() || m_qrState == QrState::Loading || m_qrState == QrState::LoggingIn ||
        m_loginInFlight)
        return;
    CreateQrCode();
}

bool TodayLoginController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.ui()->二维码图片框 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A spent code is refreshed where it is shown.
        if (m_qrState == QrState::Expired || m_qrState == QrState::SiteError ||
            m_qrState == QrState::Failed)
            onRefreshQrClicked();
        // Left presses on the picture end here in every state, also when there is nothing to
        // refresh.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// The lock is held during the request, so a second job of the same opening waits until the session
// is started instead of starting another. Only the call that does the start can return true; a
// later one, such as from a refresh, gets false and goes on to make a code.
bool TodayLoginController::EnsurePassportStarted(int opening, std::stop_token stop) {
    std::lock_guard lock(m_startMutex);
    if (m_startedOpening != opening) {
        m_passportHeld = m_client.StartPassportLogin(stop);
        m_startedOpening = opening;
        return m_passportHeld;
    }
    return false;
}

void TodayLoginController::CreateQrCode() {
    m_qrPoll->stop();
    const int generation = ++m_qrGeneration;
    m_uuid.clear();
    m_qrCheckInFlight = false;
    m_window.ui()->二维码图片框->setPicture(QPixmap());
    SetQrState(QrState::Loading);
    m_jobs.Run([this, generation, opening = m_opening](std::stop_token stop) {
        // A passport that still holds a login needs no code at all.
        if (EnsurePassportStarted(opening, stop)) {
            Post([this, generation] { onQrCreated(generation, {}, QImage(), {}, true); });
            return;
        }
        const QrCodeAnswer answer = m_client.CreateQrCode(stop);
        QString refusal;
        const QImage picture = DecodeCaptchaPicture(answer.png, &refusal);
        // A picture that came but was refused says why; else the site's word, or the request's.
        const QString reason = !answer.png.empty() && !refusal.isEmpty() ? refusal
                               : !answer.message.empty()                 ? Q(answer.message)
                                                         : Q(BookingClient::LastError());
        Post([this, generation, uuid = answer.uuid, picture, reason] {
            onQrCreated(generation, uuid, picture, reason, false);
        });
    });
}

void TodayLoginController::onQrCreated(int generation, const std::string& uuid,
                                       const QImage& picture, const QString& message, bool held) {
    if (generation != m_qrGeneration)
        return;
    // Tested before the uuid and the picture: a held login brings neither and would otherwise be
    // reported as a failed code.
    if (held) {
        FinishLogin(generation);
        return;
    }
    PictureBox* box = m_window.ui()->二维码图片框;
    if (uuid.empty() || picture.isNull()) {
        box->setPicture(QPixmap());
        SetQrState(QrState::Failed);
        m_window.AppendLog(
            QStringLiteral("二维码没有取到。%1\r\n")
                .arg(message.isEmpty() ? QString() : QStringLiteral("原因：") + message));
        return;
    }
    m_uuid = uuid;
    // A QR code keeps its square modules: scaled without smoothing to fit the box.
    const int side = std::min(box->contentsRect().width(), box->contentsRect().height());
    box->setPicture(QPixmap::fromImage(
        picture.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)));
    SetQrState(QrState::Waiting);
    // The user may have moved to the SMS page while the code was loading. The state is Waiting by
    // then, so onModeChanged starts the timer on the way back.
    if (QrPageShown())
        m_qrPoll->start();
}

void TodayLoginController::onQrPollTick() {
    // One question at a time: a slow answer is not overtaken by the next tick's.
    if (m_uuid.empty() || m_qrCheckInFlight)
        return;
    m_qrCheckInFlight = true;
    // The uuid is copied, since m_uuid can be cleared or replaced while the request runs.
    m_jobs.Run([this, generation = m_qrGeneration, uuid = m_uuid](std::stop_token stop) {
        const PassportStep step = m_client.CheckQrCode(uuid, stop);
        Post([this, generation, code = step.code] { onQrChecked(generation, code); });
    });
}

void TodayLoginController::onQrChecked(int generation, int code) {
    // A stale answer leaves before touching m_qrCheckInFlight, which by now belongs to the newer
    // code's request.
    if (generation != m_qrGeneration)
        return;
    m_qrCheckInFlight = false;
    // Answers 0, 1, 2 in turn show Waiting, then Scanned, then stop the timer and finish the
    // login. Codes -1, 0 and 1 leave the timer running; a 0 after a 1 goes back to Waiting.
    switch (code) {
    case -1: // no readable answer: asked again on the next tick
        return;
    case 0:
        SetQrState(QrState::Waiting);
        return;
    case 1:
        SetQrState(QrState::Scanned);
        return;
    case 2:
        m_qrPoll->stop();
        FinishLogin(generation);
        return;
    case 5:
        m_qrPoll->stop();
        SetQrState(QrState::SiteError);
        return;
    default: // 3, and any code the site's own page does not know, is a spent code
        m_qrPoll->stop();
        SetQrState(QrState::Expired);
        return;
    }
}

// Reached from a confirmed code and from a passport that still holds a login. While
// m_loginInFlight is set a refresh is refused, so the generation stays valid unless the panel is
// closed.
void TodayLoginController::FinishLogin(int generation) {
    m_loginInFlight = true;
    if (QrPageShown())
        SetQrState(QrState::LoggingIn);
    UpdateControls();
    m_jobs.Run([this, generation](std::stop_token stop) {
        const std::string result = m_client.FinishPassportLogin(stop);
        Post([this, generation, result = Q(result)] { onFinished(generation, result); });
    });
}

void TodayLoginController::onFinished(int generation, const QString& result) {
    if (generation != m_qrGeneration)
        return;
    m_loginInFlight = false;
    if (result == Q(kSuccess)) {
        emit loggedIn();
        return;
    }
    MessageBox::Show(&m_window, result);
    // The code has served its one login; a new one is a click away.
    if (m_qrState == QrState::LoggingIn)
        SetQrState(QrState::Expired);
    UpdateControls();
}

// All state changes go through here, so that the label, the text inside the empty picture box and
// the refresh button agree with m_qrState.
void TodayLoginController::SetQrState(QrState state) {
    m_qrState = state;
    m_window.ui()->二维码状态标签->setText(StateText(state));
    m_window.ui()->二维码图片框->setEmptyText(state == QrState::Loading ? StateText(state)
                                                                        : QString());
    UpdateControls();
}

// Takes the first text there is: the known wording for the code, then the site's own message, then
// a fallback. With neither of the first two, -1 shows the transport's reason and any other code a
// general refusal.
void TodayLoginController::ShowRefusal(const PassportStep& step, const QString& reason) {
    QString text = Q(LoginCodeText(step.code));
    if (text.isEmpty())
        text = Q(step.message);
    if (text.isEmpty())
        text = step.code == -1 ? LoginController::NoAnswerText(reason)
                               : QStringLiteral("登录失败，网站没有说明原因。");
    MessageBox::Show(&m_window, text);
}

void TodayLoginController::onSendSmsClicked() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (!IsOpen() || m_smsInFlight || m_smsSecondsLeft > 0 || m_loginInFlight)
        return;
    const QString account = ui->编辑框1->text();
    // The password must be filled in already, though this request sends only the account and the
    // ID characters.
    if (account.isEmpty() || ui->编辑框2->text().isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入帐号密码！"));
        return;
    }
    // Spaces at the ends are forgiven: " 123X " becomes "123X" and passes, while "23X" is refused
    // before any request is made.
    const QString tail = ui->证件后四位编辑框->text().trimmed();
    static const QRegularExpression tailForm(QStringLiteral("^[0-9A-Za-z]{4}$"));
    if (!tailForm.match(tail).hasMatch()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入证件号码的后4位。"));
        return;
    }
    m_smsInFlight = true;
    UpdateControls();
    m_jobs.Run([this, opening = m_opening, account = account.toStdString(),
                tail = tail.toStdString()](std::stop_token stop) {
        EnsurePassportStarted(opening, stop);
        const PassportStep verify = m_client.CheckLoginVerify(account, stop);
        PassportStep sent;
        // Only an account that takes an SMS code gets one.
        if (verify.code != -1 && verify.code != kNoCheck && verify.code != kSlideOnly)
            sent = m_client.SendLoginSms(account, tail, stop);
        // The comparison sits inside the posted call, so m_opening is read on the window's thread.
        Post([this, opening, verify, sent, reason = Q(BookingClient::LastError())] {
            if (opening == m_opening)
                onSmsSent(verify, sent, reason);
        });
    });
}

// `sent` is still default-constructed when verify gave -1, 0 or 2, because no SMS was asked for.
// Those three cases must therefore return before sent.code is looked at.
void TodayLoginController::onSmsSent(const PassportStep& verify, const PassportStep& sent,
                                     const QString& reason) {
    m_smsInFlight = false;
    UpdateControls();
    if (verify.code == -1) {
        ShowRefusal(verify, reason);
        return;
    }
    if (verify.code == kNoCheck) {
        m_window.ui()->短信提示标签->setText(
            QStringLiteral("该帐号登录不需要短信验证码，请直接点击“确认登录”。"));
        return;
    }
    if (verify.code == kSlideOnly) {
        MessageBox::Show(&m_window, SlideOnlyText());
        return;
    }
    if (sent.code != 0) {
        ShowRefusal(sent, reason);
        return;
    }
    // The countdown starts only once the site took the request.
    m_window.ui()->短信提示标签->setText(
        QStringLiteral("验证码已发送到帐号绑定的手机，请输入收到的6位验证码。"));
    // With the default pause the button counts from 60 and stays disabled until the count is 0.
    m_smsSecondsLeft = static_cast<int>(m_pauses.smsResend.count());
    m_smsTimer->start();
    UpdateControls();
}

void TodayLoginController::onSmsCountdownTick() {
    if (m_smsSecondsLeft > 0)
        --m_smsSecondsLeft;
    // The step from 1 to 0 stops the timer, and UpdateControls then restores the button's usual
    // text. A pause of zero also ends here, on the first tick.
    if (m_smsSecondsLeft == 0)
        m_smsTimer->stop();
    UpdateControls();
}

void TodayLoginController::onSmsLoginClicked() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (!IsOpen() || m_loginInFlight || m_smsInFlight)
        return;
    const QString account = ui->编辑框1->text();
    if (account.isEmpty() || ui->编辑框2->text().isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入帐号密码！"));
        return;
    }
    const QString code = ui->短信验证码编辑框->text().trimmed();
    static const QRegularExpression codeForm(QStringLiteral("^[0-9]{6}$"));
    // An empty code is let through, because only CheckLoginVerify in the job below can tell
    // whether the account needs one; "12345" is refused at once.
    if (!code.isEmpty() && !codeForm.match(code).hasMatch()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入6位短信验证码。"));
        return;
    }
    m_loginInFlight = true;
    UpdateControls();
    // The password goes from the edit box into the request and nowhere else.
    m_jobs.Run([this, opening = m_opening, account = account.toStdString(),
                password = ui->编辑框2->text().toStdString(),
                code = code.toStdString()](std::stop_token stop) {
        EnsurePassportStarted(opening, stop);
        SmsLoginOutcome outcome;
        outcome.verify = m_client.CheckLoginVerify(account, stop);
        const int kind = outcome.verify.code;
        // Kind 1 lets the traveller choose: the SMS code is the way this program can go.
        const bool needsCode = kind != kNoCheck && kind != kSlideOnly;
        // Kind 1 with no code sets codeMissing and sends no password; with "123456" both are sent.
        // Kind 0 logs in with an empty code even if one was typed. Kinds 2 and -1 stop after the
        // check.
        outcome.codeMissing = kind != -1 && needsCode && code.empty();
        if (kind != -1 && kind != kSlideOnly && !outcome.codeMissing) {
            outcome.login =
                m_client.PasswordLogin(account, password, needsCode ? code : std::string(), stop);
            if (outcome.login.code == 0)
                outcome.result = Q(m_client.FinishPassportLogin(stop));
        }
        outcome.reason = Q(BookingClient::LastError());
        Post([this, opening, outcome] {
            if (opening == m_opening)
                onSmsLoginDone(outcome);
        });
    });
}

// The tests follow the order of the job's steps, so each field is read only if its step was
// reached. The password login's code, for example, counts only after the cases in which it was
// never sent.
void TodayLoginController::onSmsLoginDone(const SmsLoginOutcome& outcome) {
    m_loginInFlight = false;
    UpdateControls();
    if (outcome.verify.code == -1) {
        ShowRefusal(outcome.verify, outcome.reason);
    } else if (outcome.verify.code == kSlideOnly) {
        MessageBox::Show(&m_window, SlideOnlyText());
    } else if (outcome.codeMissing) {
        MessageBox::Show(&m_window, QStringLiteral("请先获取短信验证码，并输入收到的6位验证码。"));
    } else if (outcome.login.code != 0) {
        ShowRefusal(outcome.login, outcome.reason);
    } else if (outcome.result != Q(kSuccess)) {
        MessageBox::Show(&m_window, outcome.result);
    } else {
        // Cleared on success only; after a refusal the typed code stays in the box.
        m_window.ui()->短信验证码编辑框->clear();
        emit loggedIn();
    }
}

// Works out the buttons from the flags alone, so call it after changing one. Sending an SMS and
// logging in lock each other out, while sending an SMS leaves the QR refresh free.
void TodayLoginController::UpdateControls() {
    Ui::MainWindowForm* ui = m_window.ui();
    const bool busy = m_loginInFlight;
    ui->刷新二维码按钮->setEnabled(!busy && m_qrState != QrState::Loading);
    ui->获取短信验证码按钮->setEnabled(!busy && !m_smsInFlight && m_smsSecondsLeft == 0);
    ui->获取短信验证码按钮->setText(m_smsSecondsLeft > 0
                                        ? QStringLiteral("重新获取(%1)").arg(m_smsSecondsLeft)
                                        : SendSmsText());
    ui->短信登录按钮->setEnabled(!busy && !m_smsInFlight);
}

} // namespace ta
