#pragma once
// The account's passengers in 超级列表框1, loaded after a login off the window's thread.

#include <QObject>
#include <QString>

#include <array>
#include <vector>

#include "app/shell/OffThreadJobs.h"
#include "booking/PassengerRecord.h"

namespace ta {

class BookingClient;
class MainWindow;

class PassengerList : public QObject {
    Q_OBJECT

public:
    // `window` and `client` must outlive the list.
    PassengerList(MainWindow& window, BookingClient& client);
    // Cuts short and joins the load still running.
    ~PassengerList() override;

    PassengerList(const PassengerList&) = delete;
    PassengerList& operator=(const PassengerList&) = delete;

    // A login went through: the list is the logged-in account's, whole (after a lost login the
    // new login may be another account's), so the old one goes at once and the workers wait for
    // the new one.
    void LoadForNewLogin();
    // The session ended: the list was the account's.
    void Clear();

    // The seven column texts of the passenger list for the record in row `row` (0-based).
    static std::array<QString, 7> PassengerColumns(int row, const PassengerRecord& passenger);

signals:
    // The list is in 超级列表框1 and in BookingClient::Passengers() (empty when the load failed).
    void passengersLoaded();

private:
    template <typename F> void Post(F apply) {
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
    }
    void onPassengersLoaded(int load, const std::vector<PassengerRecord>& list,
                            const QString& failure);

    MainWindow& m_window;
    BookingClient& m_client;
    // Counts loads; only the newest one's list is shown.
    int m_load = 0;
    OffThreadJobs m_jobs;
};

} // namespace ta
