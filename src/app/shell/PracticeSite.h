#pragma once
// The bundled practice site for a rehearsal (--practice): started on a free loopback port, its
// address and every text message it receives printed on standard output as they come, ended with
// the program (and by the system should the program die first).

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <string>
#include <vector>

namespace ta {

struct Settings;

class PracticeSite : public QObject {
public:
    PracticeSite();
    ~PracticeSite() override;

    // Starts the first of `candidates` that is there, speaking today's protocol as well when
    // `today`; an empty text, or why it did not start.
    QString Start(const std::vector<std::string>& candidates, bool today = false);
    const QString& Origin() const { return m_origin; }
    // What the control calls need in their X-Sim-Token header (printed with the address).
    const QString& Token() const { return m_token; }
    // The booking site, the SMS gateway and the push services become the practice site, with its
    // demo gateway account and no proxy: a real gateway account or proxy has no business there.
    void Apply(Settings& settings) const;
    // The practice site's environment: only what it needs of `ours` (no TA_ setting, no
    // secret), so that neither its /proc entry nor a core of it holds them.
    static QProcessEnvironment ChildEnvironment(const QProcessEnvironment& ours);

private:
    void onOutput();

    QProcess m_process;
    QString m_origin;
    QString m_token;
    int m_mailPort = 0;   // its SMTP receiver
    QByteArray m_pending; // the start of a line not yet complete
};

} // namespace ta
