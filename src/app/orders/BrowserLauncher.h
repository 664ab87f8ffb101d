#pragma once
// Opens a page in the desktop's browser and tells the traveller when none could be started:
// xdg-open (or the command set) runs as a child, and a start that fails or a non-zero exit
// (xdg-open found no browser) shows the page's address to open by hand.

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace ta {

class BrowserLauncher : public QObject {
public:
    // `parent` is the window the message box belongs to.
    explicit BrowserLauncher(QWidget* parent);
    // A browser still running when the window goes is left running.
    ~BrowserLauncher() override;

    // The program and its first arguments; the page's address goes last. xdg-open by default.
    void SetCommand(QStringList command) { m_command = std::move(command); }
    void Open(const QUrl& page);
    // What the box says when no browser could open `page`.
    static QString FailureText(const QUrl& page);

private:
    QWidget* m_parent;
    QStringList m_command{QStringLiteral("xdg-open")};
};

} // namespace ta
