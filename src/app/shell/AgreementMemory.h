#pragma once
// The agreement (用户协议) is ticked once: its acceptance is kept in the state folder and ticks
// the box at the next start. A different agreement text asks again; unticking forgets it.

#include <QObject>
#include <QString>

namespace ta {

class MainWindow;

class AgreementMemory : public QObject {
public:
    // `folder` is the state folder (made for the owner alone on the first write).
    AgreementMemory(MainWindow& window, QString folder);

    static QString FileName() { return QStringLiteral("agreement-accepted"); }
    QString FilePath() const;
    // The file holds this agreement's fingerprint.
    bool Accepted() const;

private:
    void Remember(bool accepted) const;

    QString m_folder;
};

} // namespace ta
