#include "app/login/PhoneProof.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/shell/MainWindow.h"
#include "ui_MainWindow.h"

namespace ta {

QString TextMessagesOffText() {
    return QStringLiteral(
        "短信未开启：没有设置短信网关，登录不需要手机验证码，抢票成功也不发短信。要开启短信，"
        "在设置文件（默认 ~/.config/ticket-assistant/settings.ini）的 [sms] 一节填写短信网关的 "
        "origin、account、password（或环境变量 TA_SMS_ORIGIN、TA_SMS_ACCOUNT、"
        "TA_SMS_PASSWORD），然后重新启动本软件。");
}

void ShowTextMessagesOff(MainWindow& window) {
    window.SetPhoneProofNeeded(false);
    Ui::MainWindowForm* ui = window.ui();
    const QString text = TextMessagesOffText();
    ui->编辑框6->setPlaceholderText(QStringLiteral("短信未开启"));
    ui->超级按钮10->setText(QStringLiteral("短信未开启"));
    ui->选择框2->setChecked(false);
    for (QWidget* field :
         {static_cast<QWidget*>(ui->编辑框6), static_cast<QWidget*>(ui->编辑框7),
          static_cast<QWidget*>(ui->超级按钮10), static_cast<QWidget*>(ui->选择框2)}) {
        field->setEnabled(false);
        field->setToolTip(text);
    }
    window.AppendLog(text + QStringLiteral("\r\n"));
}

} // namespace ta
