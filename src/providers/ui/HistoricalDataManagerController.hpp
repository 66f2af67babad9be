// providers/ui/HistoricalDataManagerController.hpp
//
// Owns the one Historical Data Manager window of the application: made on
// first use, reused (after `prepare_for_reentry`) for every later opening,
// and forgotten when disposed or destroyed. While a window is open, the
// opener's library-changed callback is connected to its `library_changed`.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "providers/ui/MarketDataManagerDialog.hpp"

namespace tav::storage {
class DataRepository;
}

namespace tav::providers::ui {

//! A callback object; the controller compares callbacks by identity.
using LibraryChangedCallback = std::shared_ptr<const std::function<void()>>;

struct ManagerOpening {
    ReplayTimezoneProvider replay_timezone_provider;
    QString account_currency = QStringLiteral("USD");
    LibraryChangedCallback library_changed_callback;
};

class HistoricalDataManagerController : public QObject {
    Q_OBJECT
public:
    //! Makes a window (repository, no parent, time-zone provider, account currency).
    using DialogFactory = std::function<MarketDataManagerDialog*(storage::DataRepository&, QWidget* parent,
                                                                 ReplayTimezoneProvider, const QString& currency)>;

    //! Without a factory, windows are `MarketDataManagerDialog`s with default services.
    explicit HistoricalDataManagerController(storage::DataRepository& repository, QObject* parent = nullptr,
                                             DialogFactory dialog_factory = {});
    ~HistoricalDataManagerController() override;

    //! The window, created or re-prepared, with the callback swapped in.
    MarketDataManagerDialog* acquire(const ManagerOpening& opening = {});
    //! Acquires and runs the window modally; a visible window is raised and
    //! its current result returned at once.
    int open(const ManagerOpening& opening = {});
    //! Forgets and closes the window; deletes it only when nothing runs in it.
    void dispose();
    [[nodiscard]] MarketDataManagerDialog* dialog() const { return dialog_.data(); }
    [[nodiscard]] storage::DataRepository& repository() const noexcept { return repository_; }

private:
    void swap_callback(const LibraryChangedCallback& callback);
    void forget();

    storage::DataRepository& repository_;
    DialogFactory dialog_factory_;
    QPointer<MarketDataManagerDialog> dialog_;
    LibraryChangedCallback callback_;
    QMetaObject::Connection callback_connection_;
    QMetaObject::Connection destroyed_connection_;
};

}  // namespace tav::providers::ui
