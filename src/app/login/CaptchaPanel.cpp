#include "app/login/CaptchaPanel.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "app/login/CaptchaPicture.h"
#include "app/login/LoginTexts.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

const QString kMark = QStringLiteral("√");

std::array<QLabel*, CaptchaPanel::kCellCount> Cells(Ui::MainWindowForm* ui) {
    return {ui->透明标签7,  ui->透明标签8,  ui->透明标签9,  ui->透明标签10,
            ui->透明标签11, ui->透明标签12, ui->透明标签13, ui->透明标签14};
}

} // namespace

CaptchaPanel::CaptchaPanel(MainWindow& window, BookingClient& client, LoginPauses pauses)
    : m_window(window), m_client(client), m_pauses(pauses), m_pause(new QTimer(this)) {
    m_pause->setObjectName(QStringLiteral("captchaPause"));
    m_pause->setSingleShot(true);
    connect(m_pause, &QTimer::timeout, this, [this] { UpdateButtons(); });
    Ui::MainWindowForm* ui = window.ui();
    connect(ui->超级按钮2, &QPushButton::clicked, this, [this] { onRefreshClicked(); });
    connect(ui->超级按钮3, &QPushButton::clicked, this, [this] { onConfirmClicked(); });
    for (QLabel* cell : Cells(ui))
        cell->installEventFilter(this);
}

CaptchaPanel::~CaptchaPanel() {
    m_jobs.StopAndJoin();
}

QString CaptchaPanel::CellCoordinates(int cell) {
    static const std::array<QString, kCellCount> coordinates = {
        QStringLiteral("38.5,40"), QStringLiteral("110.5,35"),   QStringLiteral("180,42"),
        QStringLiteral("253,50"),  QStringLiteral("33.5,111.5"), QStringLiteral("109,110"),
        QStringLiteral("182,115"), QStringLiteral("255,117")};
    return cell >= 0 && cell < kCellCount ? coordinates[static_cast<std::size_t>(cell)] : QString();
}

QString CaptchaPanel::CaptchaAnswer() const {
    QStringList picked;
    for (const QString& slot : m_slots) {
        if (!slot.isEmpty())
            picked.push_back(slot);
    }
    return picked.join(QLatin1Char(','));
}

bool CaptchaPanel::Pausing() const {
    return m_pause->isActive();
}

bool CaptchaPanel::IsOpen() const {
    return !m_window.ui()->外形框1->isHidden();
}

void CaptchaPanel::Open() {
    m_window.ui()->外形框1->setVisible(true);
    // A second click while the picture is on its way waits for that picture.
    if (!m_pictureInFlight)
        LoadNewPicture(m_pauses.afterShow);
}

void CaptchaPanel::Close() {
    m_window.ui()->外形框1->setVisible(false);
    ClearCells();
}

void CaptchaPanel::SetLoggedIn(bool loggedIn) {
    m_loggedIn = loggedIn;
    UpdateButtons();
}

void CaptchaPanel::onRefreshClicked() {
    if (m_loginInFlight || m_loggedIn || m_pictureInFlight)
        return;
    LoadNewPicture(m_pauses.afterRefresh);
}

void CaptchaPanel::onConfirmClicked() {
    // Only an answer to the picture on screen goes out: none while the next one is on its way.
    if (m_loginInFlight || m_loggedIn || m_pictureInFlight)
        return;
    const QString answer = CaptchaAnswer();
    if (answer.isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请选择验证码！"));
        return;
    }
    Ui::MainWindowForm* ui = m_window.ui();
    m_loginInFlight = true;
    UpdateButtons();
    // The password goes from the edit box into the request and nowhere else.
    m_jobs.Run([this, account = ui->编辑框1->text().toStdString(),
                password = ui->编辑框2->text().toStdString(),
                answer = answer.toStdString()](std::stop_token stop) {
        const LoginReply reply = m_client.Login(account, password, answer, stop);
        Post([this, reply, reason = QString::fromStdString(BookingClient::LastError())] {
            onLoginFinished(reply, reason);
        });
    });
}

void CaptchaPanel::onCellPressed(int cell) {
    // No marks without a picture to mark.
    if (cell < 0 || cell >= kCellCount || m_pictureInFlight)
        return;
    QLabel* label = Cells(m_window.ui())[static_cast<std::size_t>(cell)];
    auto& slot = m_slots[static_cast<std::size_t>(cell)];
    if (label->text() == kMark) {
        label->clear();
        slot.clear();
    } else if (label->text().isEmpty()) {
        label->setText(kMark);
        slot = CellCoordinates(cell);
    }
}

bool CaptchaPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto cells = Cells(m_window.ui());
        const auto found = std::find(cells.begin(), cells.end(), watched);
        if (found != cells.end()) {
            onCellPressed(static_cast<int>(found - cells.begin()));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CaptchaPanel::ClearCells() {
    for (QLabel* cell : Cells(m_window.ui()))
        cell->clear();
    for (QString& slot : m_slots)
        slot.clear();
}

void CaptchaPanel::LoadNewPicture(std::chrono::milliseconds pause) {
    // One picture request at a time: the site checks an answer against the picture it drew last,
    // so a second request on the wire would make the one on screen unanswerable.
    if (m_pictureInFlight)
        return;
    ClearCells();
    // The old picture is spent: it goes at once, so that nobody answers it.
    m_window.ui()->图片框1->setPicture(QPixmap());
    m_window.ui()->图片框1->setEmptyText(LoadingText());
    const int generation = ++m_pictureGeneration;
    m_pictureInFlight = true;
    m_pause->start(pause);
    UpdateButtons();
    m_jobs.Run([this, generation](std::stop_token stop) {
        const Bytes bytes = m_client.FetchCaptchaImage(stop);
        QString refusal;
        const QImage picture = DecodeCaptchaPicture(bytes, &refusal);
        const QString reason =
            bytes.empty() ? QString::fromStdString(BookingClient::LastError()) : refusal;
        Post([this, generation, picture, reason] { onPictureLoaded(generation, picture, reason); });
    });
}

void CaptchaPanel::onPictureLoaded(int generation, const QImage& picture, const QString& reason) {
    if (generation != m_pictureGeneration)
        return;
    m_pictureInFlight = false;
    // Marks belong to a picture: a new one starts without any.
    ClearCells();
    PictureBox* box = m_window.ui()->图片框1;
    if (picture.isNull()) {
        box->setPicture(QPixmap());
        box->setEmptyText(QStringLiteral("验证码没有取到，请刷新"));
        m_window.AppendLog(
            QStringLiteral("验证码图片没有取到，请点击“刷新验证码”再试。%1\r\n")
                .arg(reason.isEmpty() ? QString() : QStringLiteral("原因：") + reason));
    } else {
        // Stretched over the whole box, the picture's tiles lie under the eight cells.
        box->setPicture(QPixmap::fromImage(picture.scaled(
            box->contentsRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    UpdateButtons();
}

void CaptchaPanel::onLoginFinished(const LoginReply& reply, const QString& reason) {
    m_loginInFlight = false;
    if (reply.Done()) {
        // The marks stay with the spent picture; the next opening loads a new one.
        m_window.ui()->外形框1->setVisible(false);
        emit loggedIn();
        return;
    }
    MessageBox::Show(&m_window, LoginRefusalText(reply, reason));
    // Whatever the site refused, the picture is spent; a closed panel gets its next picture when
    // it opens again.
    if (m_window.ui()->外形框1->isVisible())
        LoadNewPicture(m_pauses.afterRefresh);
    else
        m_window.ui()->图片框1->setPicture(QPixmap());
}

void CaptchaPanel::UpdateButtons() {
    Ui::MainWindowForm* ui = m_window.ui();
    // Both wait for the pause and for the picture: a refresh while one is on its way would put a
    // second request on the wire.
    const bool ready = !m_loggedIn && !m_loginInFlight && !Pausing() && !m_pictureInFlight;
    ui->超级按钮2->setEnabled(ready);
    ui->超级按钮3->setEnabled(ready);
}

} // namespace ta
