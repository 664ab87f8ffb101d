#include "app/login/LoginTexts.h"

namespace ta {

QString NoAnswerText(const QString& reason) {
    const QString text = QStringLiteral("网站没有回答（网络不通或超时），请检查网络连接后再试。");
    return reason.isEmpty() ? text : text + QStringLiteral("\n原因：") + reason;
}

QString LoginRefusalText(const LoginReply& reply, const QString& reason) {
    if (reply.result == LoginResult::CaptchaRefused)
        return QStringLiteral("验证码错误!请重新输入");
    if (!reply.words.empty())
        return QString::fromStdString(reply.words);
    if (reply.result == LoginResult::NoAnswer)
        return NoAnswerText(reason);
    return QStringLiteral("登录失败，网站没有说明原因。");
}

} // namespace ta
