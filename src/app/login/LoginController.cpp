#include "app/login/LoginController.h"

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "app/login/CaptchaPicture.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "ui/FormSetup.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

const QString kMark = QStringLiteral("√");
const std::string kSuccess = "成功";
const std::string kCaptchaRefused = "验证码错误";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::array<QLabel*, LoginController::kCellCount> Cells(Ui::MainWindowForm* ui) {
    return {ui->透明标签7,  ui->透明标签8,  ui->透明标签9,  ui->透明标签10,
            ui->透明标签11, ui->透明标签12, ui->透明标签13, ui->透明标签14};
}

} // namespace

LoginController::LoginController(MainWindow& window, BookingClient& client, LoginPauses pauses,
                                 ProtocolSetting protocol, TodayLoginPauses today)
    : m_window(window), m_client(client), m_pauses(pauses), m_pause(new QTimer(this)),
      m_today(window, client, today) {
    if (protocol == ProtocolSetting::Y2018)
        m_siteProtocol = SiteProtocol::Y2018;
    else if (protocol == ProtocolSetting::Today)
        m_siteProtocol = SiteProtocol::Today;
    connect(&m_today, &TodayLoginController::loggedIn, this,
            [this] { onLoginFinished(true, {}, false, {}); });
    m_pause->setObjectName(QStringLiteral("captchaPause"));
    m_pause->setSingleShot(true);
    connect(m_pause, &QTimer::timeout, this, [this] { UpdateButtons(); });

    Ui::MainWindowForm* ui = window.ui();
    connect(ui->超级按钮1, &QPushButton::clicked, this, [this] { onLoginClicked(); });
    connect(ui->超级按钮2, &QPushButton::clicked, this, [this] { onRefreshClicked(); });
    connect(ui->超级按钮3, &QPushButton::clicked, this, [this] { onConfirmClicked(); });
    connect(ui->验证码关闭按钮, &QPushButton::clicked, this, [this] { onCloseCaptcha(); });
    connect(ui->退出登录按钮, &QPushButton::clicked, this, [this] { onLogoutClicked(); });
    // Enter in the password field is 登录12306, with the same checks.
    connect(ui->编辑框2, &QLineEdit::returnPressed, this, [this] { onLoginClicked(); });
    // Escape closes the captcha panel while it is open, wherever the focus is in the window.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] { onCloseCaptcha(); });
    for (QLabel* cell : Cells(ui))
        cell->installEventFilter(this);
}

LoginController::~LoginController() {
    m_jobs.StopAndJoin();
}

QString LoginController::CellCoordinates(int cell) {
    static const std::array<QString, kCellCount> coordinates = {
        QStringLiteral("38.5,40"), QStringLiteral("110.5,35"),   QStringLiteral("180,42"),
        QStringLiteral("253,50"),  QStringLiteral("33.5,111.5"), QStringLiteral("109,110"),
        QStringLiteral("182,115"), QStringLiteral("255,117")};
    return cell >= 0 && cell < kCellCount ? coordinates[static_cast<std::size_t>(cell)] : QString();
}

std::array<QString, 7> LoginController::PassengerColumns(int row,
                                                         const PassengerRecord& passenger) {
    return {QString::number(row + 1),
            Q(passenger.passenger_name),
            Q(passenger.sex_name),
            Q(passenger.passenger_type_name + "(" + passenger.passenger_type + ")"),
            Q(passenger.passenger_id_type_name + "[" + passenger.passenger_id_type_code + "]"),
            Q(passenger.passenger_id_no),
            Q(passenger.mobile_no)};
}

QString LoginController::NoAnswerText(const QString& reason) {
    const QString text = QStringLiteral("网站没有回答（网络不通或超时），请检查网络连接后再试。");
    return reason.isEmpty() ? text : text + QStringLiteral("\n原因：") + reason;
}

QString LoginController::CaptchaAnswer() const {
    QStringList picked;
    for (const QString& slot : m_slots) {
        if (!slot.isEmpty())
            picked.push_back(slot);
    }
    return picked.join(QLatin1Char(','));
}

bool LoginController::Pausing() const {
    return m_pause->isActive();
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
    if (m_loginInFlight || m_loggedIn)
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
        Post([this, protocol, reason = Q(BookingClient::LastError())] {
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
    if (!m_loginInFlight && !m_loggedIn)
        ContinueLogin();
}

void LoginController::ContinueLogin() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (m_siteProtocol == SiteProtocol::Today) {
        // The QR code needs no account; the SMS page asks for the fields when it is used.
        m_today.Open();
        m_escape->setEnabled(true);
        return;
    }
    if (ui->编辑框1->text().isEmpty() || ui->编辑框2->text().isEmpty()) {
        MessageBox::Show(&m_window, QStringLiteral("请输入帐号密码！"));
        return;
    }
    ShowCaptcha(true);
    // A second click while the picture is on its way waits for that picture.
    if (!m_pictureInFlight)
        LoadNewPicture(m_pauses.afterShow);
}

void LoginController::onRefreshClicked() {
    if (m_loginInFlight || m_loggedIn || m_pictureInFlight)
        return;
    LoadNewPicture(m_pauses.afterRefresh);
}

void LoginController::onCloseCaptcha() {
    Ui::MainWindowForm* ui = m_window.ui();
    if (m_today.IsOpen()) {
        m_today.Close();
        m_escape->setEnabled(false);
        return;
    }
    if (ui->外形框1->isHidden())
        return;
    ShowCaptcha(false);
    ClearCells();
    // Back to the account fields; 登录12306 brings a fresh picture.
    if (ui->编辑框1->isEnabled())
        ui->编辑框1->setFocus(Qt::OtherFocusReason);
}

void LoginController::ShowCaptcha(bool show) {
    m_window.ui()->外形框1->setVisible(show);
    m_escape->setEnabled(show);
}

void LoginController::onConfirmClicked() {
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
        std::string message;
        const bool ok = m_client.Login(account, password, answer, message, stop);
        // A login sent elsewhere is the site pushing back, not a dead line.
        const bool pushedBack =
            !ok && BookingClient::LastFailure() == RequestFailure::RedirectedAway;
        if (pushedBack)
            message = std::string(kSitePushedBack) + "\n" + BookingClient::LastError();
        // Login reads an empty answer as a refused captcha; tell a dead line apart from it.
        const bool noAnswer = !ok && !pushedBack && m_client.LastResponse().empty();
        Post([this, ok, message = Q(message), noAnswer, reason = Q(BookingClient::LastError())] {
            onLoginFinished(ok, message, noAnswer, reason);
        });
    });
}

void LoginController::onCellPressed(int cell) {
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

bool LoginController::eventFilter(QObject* watched, QEvent* event) {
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

void LoginController::ClearCells() {
    for (QLabel* cell : Cells(m_window.ui()))
        cell->clear();
    for (QString& slot : m_slots)
        slot.clear();
}

void LoginController::LoadNewPicture(std::chrono::milliseconds pause) {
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
        const QString reason = bytes.empty() ? Q(BookingClient::LastError()) : refusal;
        Post([this, generation, picture, reason] { onPictureLoaded(generation, picture, reason); });
    });
}

void LoginController::onPictureLoaded(int generation, const QImage& picture,
                                      const QString& reason) {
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

void LoginController::onLoginFinished(bool ok, const QString& message, bool noAnswer,
                                      const QString& reason) {
    m_loginInFlight = false;
    Ui::MainWindowForm* ui = m_window.ui();
    if (ok) {
        m_loggedIn = true;
        // After a QR code the account box is empty: the name the site gave stands in it.
        const QString siteName = Q(m_client.AccountName());
        m_account =
            ui->编辑框1->text().isEmpty() && !siteName.isEmpty() ? siteName : ui->编辑框1->text();
        m_accountFromSite = m_account != ui->编辑框1->text();
        if (m_account.isEmpty())
            m_account = QStringLiteral("（扫码登录）");
        ShowLoginState();
        m_window.AppendLog(QStringLiteral("已登录：%1\r\n").arg(m_account));
        ShowCaptcha(false);
        ui->编辑框1->setEnabled(false);
        ui->编辑框2->setEnabled(false);
        // The password is not kept in the window once it has served.
        ui->编辑框2->clear();
        ui->超级按钮1->setEnabled(false);
        m_today.Close();
        m_escape->setEnabled(false);
        UpdateButtons();
        // The list is the logged-in account's, whole: after a lost login the new login may be
        // another account's. The old list goes at once; the workers wait for the new one.
        ui->超级列表框1->clear();
        m_client.ExpectPassengers();
        StartPassengerLoad();
        emit loggedIn();
        return;
    }
    if (noAnswer)
        MessageBox::Show(&m_window, NoAnswerText(reason));
    else if (message == Q(kCaptchaRefused))
        MessageBox::Show(&m_window, QStringLiteral("验证码错误!请重新输入"));
    else
        MessageBox::Show(&m_window, message.isEmpty()
                                        ? QStringLiteral("登录失败，网站没有说明原因。")
                                        : message);
    // Whatever the site refused, the picture is spent; a closed panel gets its next picture when
    // it opens again.
    if (ui->外形框1->isVisible())
        LoadNewPicture(m_pauses.afterRefresh);
    else
        ui->图片框1->setPicture(QPixmap());
}

void LoginController::onLoginLost() {
    if (!m_loggedIn)
        return;
    m_loggedIn = false;
    Ui::MainWindowForm* ui = m_window.ui();
    ui->编辑框1->setEnabled(true);
    ui->编辑框2->setEnabled(true);
    ui->超级按钮1->setEnabled(true);
    ShowLoginState();
    UpdateButtons();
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
    Ui::MainWindowForm* ui = m_window.ui();
    ui->编辑框1->setEnabled(true);
    ui->编辑框2->setEnabled(true);
    ui->超级按钮1->setEnabled(true);
    if (m_accountFromSite)
        ui->编辑框1->clear();
    // The list was the account's; a new login loads its own.
    ui->超级列表框1->clear();
    m_window.AppendLog(QStringLiteral("已退出登录：%1。抢票任务等待重新登录。\r\n").arg(m_account));
    m_account.clear();
    m_accountFromSite = false;
    ShowLoginState();
    UpdateButtons();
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

void LoginController::StartPassengerLoad() {
    // Only the newest load fills the list: an earlier one may still be on the wire.
    const int load = ++m_passengerLoad;
    m_jobs.Run([this, load](std::stop_token stop) {
        std::vector<PassengerRecord> list;
        const std::string result = m_client.LoadPassengers(list, stop);
        QString failure;
        if (result != kSuccess)
            failure = result.empty() ? QStringLiteral("网站拒绝，没有说明原因") : Q(result);
        else if (list.empty() && m_client.LastResponse().empty())
            failure = QStringLiteral("网站没有回答");
        Post([this, load, list = std::move(list), failure] {
            onPassengersLoaded(load, list, failure);
        });
    });
}

void LoginController::onPassengersLoaded(int load, const std::vector<PassengerRecord>& list,
                                         const QString& failure) {
    if (load != m_passengerLoad)
        return;
    QTreeWidget* table = m_window.ui()->超级列表框1;
    table->clear();
    for (const PassengerRecord& passenger : list) {
        auto* item = new QTreeWidgetItem(table);
        const auto columns = PassengerColumns(table->indexOfTopLevelItem(item), passenger);
        QStringList whole;
        for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
            item->setText(column, columns[static_cast<std::size_t>(column)]);
            whole << table->headerItem()->text(column) + QStringLiteral("：") +
                         columns[static_cast<std::size_t>(column)];
        }
        // The list shows only some columns: the row's tip has them all.
        for (int column = 0; column < static_cast<int>(columns.size()); ++column)
            item->setToolTip(column, PlainTip(whole.join(QLatin1Char('\n'))));
    }
    table->setCurrentItem(nullptr);
    table->clearSelection();
    if (!failure.isEmpty())
        m_window.AppendLog(QStringLiteral("常用联系人加载失败：%1\r\n").arg(failure));
    emit passengersLoaded();
}

void LoginController::UpdateButtons() {
    Ui::MainWindowForm* ui = m_window.ui();
    // Both wait for the pause and for the picture: a refresh while one is on its way would put a
    // second request on the wire.
    const bool ready = !m_loggedIn && !m_loginInFlight && !Pausing() && !m_pictureInFlight;
    ui->超级按钮2->setEnabled(ready);
    ui->超级按钮3->setEnabled(ready);
}

} // namespace ta
