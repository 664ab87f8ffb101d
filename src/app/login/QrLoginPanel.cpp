#include "app/login/QrLoginPanel.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

#include "app/login/CaptchaPicture.h"
#include "app/login/PassportSession.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

constexpr int kQrPage = 0;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QrLoginPanel::QrLoginPanel(MainWindow& window, BookingClient& client, PassportSession& passport,
                           TodayLoginPauses pauses)
    : m_window(window), m_client(client), m_passport(passport), m_qrPoll(new QTimer(this)) {
    m_qrPoll->setObjectName(QStringLiteral("qrPoll"));
    m_qrPoll->setInterval(pauses.qrPoll);
    connect(m_qrPoll, &QTimer::timeout, this, [this] { onQrPollTick(); });
    connect(&m_passport, &PassportSession::loginInFlightChanged, this,
            [this] { UpdateControls(); });
    Ui::MainWindowForm* ui = window.ui();
    connect(ui->刷新二维码按钮, &QPushButton::clicked, this, [this] { onRefreshQrClicked(); });
    ui->二维码图片框->installEventFilter(this);
    ui->二维码图片框->setCursor(Qt::PointingHandCursor);
}

QrLoginPanel::~QrLoginPanel() {
    m_jobs.StopAndJoin();
}

QString QrLoginPanel::StateText(QrState state) {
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

bool QrLoginPanel::PageShown() const {
    return m_window.ui()->登录方式选择夹->currentIndex() == kQrPage;
}

void QrLoginPanel::Start() {
    CreateQrCode();
}

void QrLoginPanel::Drop() {
    m_qrPoll->stop();
    ++m_qrGeneration;
    m_uuid.clear();
    m_qrCheckInFlight = false;
    m_window.ui()->二维码图片框->setPicture(QPixmap());
    SetQrState(QrState::None);
}

void QrLoginPanel::onPageShown(bool shown) {
    if (!shown) {
        // Nobody looks at the code: its state is not asked meanwhile.
        m_qrPoll->stop();
    } else if (m_qrState == QrState::Waiting || m_qrState == QrState::Scanned) {
        m_qrPoll->start();
    } else if (m_qrState == QrState::None) {
        CreateQrCode();
    }
    UpdateControls();
}

void QrLoginPanel::onRefreshQrClicked() {
    if (m_window.ui()->外形框2->isHidden() || m_qrState == QrState::Loading ||
        m_qrState == QrState::LoggingIn || m_passport.LoginInFlight())
        return;
    CreateQrCode();
}

bool QrLoginPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.ui()->二维码图片框 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A spent code is refreshed where it is shown.
        if (m_qrState == QrState::Expired || m_qrState == QrState::SiteError ||
            m_qrState == QrState::Failed)
            onRefreshQrClicked();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void QrLoginPanel::CreateQrCode() {
    m_qrPoll->stop();
    const int generation = ++m_qrGeneration;
    m_uuid.clear();
    m_qrCheckInFlight = false;
    m_window.ui()->二维码图片框->setPicture(QPixmap());
    SetQrState(QrState::Loading);
    m_jobs.Run([this, generation, opening = m_passport.Opening()](std::stop_token stop) {
        // A passport that still holds a login needs no code at all.
        if (m_passport.EnsureStarted(opening, stop)) {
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

void QrLoginPanel::onQrCreated(int generation, const std::string& uuid, const QImage& picture,
                               const QString& message, bool held) {
    if (generation != m_qrGeneration)
        return;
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
    if (PageShown())
        m_qrPoll->start();
}

void QrLoginPanel::onQrPollTick() {
    // One question at a time: a slow answer is not overtaken by the next tick's.
    if (m_uuid.empty() || m_qrCheckInFlight)
        return;
    m_qrCheckInFlight = true;
    m_jobs.Run([this, generation = m_qrGeneration, uuid = m_uuid](std::stop_token stop) {
        const QrCodeState state = m_client.CheckQrCode(uuid, stop).state;
        Post([this, generation, state] { onQrChecked(generation, state); });
    });
}

void QrLoginPanel::onQrChecked(int generation, QrCodeState state) {
    if (generation != m_qrGeneration)
        return;
    m_qrCheckInFlight = false;
    switch (state) {
    case QrCodeState::Unread: // asked again on the next tick
        return;
    case QrCodeState::Waiting:
        SetQrState(QrState::Waiting);
        return;
    case QrCodeState::Scanned:
        SetQrState(QrState::Scanned);
        return;
    case QrCodeState::Confirmed:
        m_qrPoll->stop();
        FinishLogin(generation);
        return;
    case QrCodeState::SiteError:
        m_qrPoll->stop();
        SetQrState(QrState::SiteError);
        return;
    case QrCodeState::Expired:
        m_qrPoll->stop();
        SetQrState(QrState::Expired);
        return;
    }
}

void QrLoginPanel::FinishLogin(int generation) {
    m_passport.SetLoginInFlight(true);
    if (PageShown())
        SetQrState(QrState::LoggingIn);
    UpdateControls();
    m_jobs.Run([this, generation](std::stop_token stop) {
        const LoginReply reply = m_client.FinishPassportLogin(stop);
        Post([this, generation, done = reply.Done(), words = Q(reply.words)] {
            onFinished(generation, done, words);
        });
    });
}

void QrLoginPanel::onFinished(int generation, bool done, const QString& words) {
    if (generation != m_qrGeneration)
        return;
    m_passport.SetLoginInFlight(false);
    if (done) {
        emit loggedIn();
        return;
    }
    MessageBox::Show(&m_window, words);
    // The code has served its one login; a new one is a click away.
    if (m_qrState == QrState::LoggingIn)
        SetQrState(QrState::Expired);
    UpdateControls();
}

void QrLoginPanel::SetQrState(QrState state) {
    m_qrState = state;
    m_window.ui()->二维码状态标签->setText(StateText(state));
    m_window.ui()->二维码图片框->setEmptyText(state == QrState::Loading ? StateText(state)
                                                                        : QString());
    UpdateControls();
}

void QrLoginPanel::UpdateControls() {
    m_window.ui()->刷新二维码按钮->setEnabled(!m_passport.LoginInFlight() &&
                                              m_qrState != QrState::Loading);
}

} // namespace ta
