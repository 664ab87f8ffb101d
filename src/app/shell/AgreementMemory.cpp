#include "app/shell/AgreementMemory.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/shell/MainWindow.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

// What the file holds: the agreement it accepted, so that another text is asked for again.
QByteArray Fingerprint() {
    return QCryptographicHash::hash(MainWindow::AgreementText().toUtf8(),
                                    QCryptographicHash::Sha256)
               .toHex() +
           '\n';
}

} // namespace

AgreementMemory::AgreementMemory(MainWindow& window, QString folder)
    : QObject(&window), m_folder(std::move(folder)) {
    QCheckBox* box = window.ui()->选择框1;
    if (Accepted())
        box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this](bool ticked) { Remember(ticked); });
}

QString AgreementMemory::FilePath() const {
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(FileName());
}

bool AgreementMemory::Accepted() const {
    const QFileInfo info(FilePath());
    if (FilePath().isEmpty() || info.isSymLink() || !info.isFile() || info.size() > 1024)
        return false;
    QFile file(FilePath());
    return file.open(QIODevice::ReadOnly) && file.readAll() == Fingerprint();
}

void AgreementMemory::Remember(bool accepted) const {
    if (FilePath().isEmpty())
        return;
    if (!accepted) {
        QFile::remove(FilePath());
        return;
    }
    if (!QDir().mkpath(m_folder))
        return;
    QFile::setPermissions(m_folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Not being able to keep it only means the box is ticked again at the next start.
    QSaveFile file(FilePath());
    if (file.open(QIODevice::WriteOnly) && file.write(Fingerprint()) == Fingerprint().size())
        file.commit();
}

} // namespace ta
