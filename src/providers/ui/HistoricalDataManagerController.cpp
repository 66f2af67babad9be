// providers/ui/HistoricalDataManagerController.cpp
#include "providers/ui/HistoricalDataManagerController.hpp"

#include "providers/ui/DesktopBrowserOpener.hpp"
#include "ui/guarded.hpp"

namespace tav::providers::ui {

HistoricalDataManagerController::HistoricalDataManagerController(storage::DataRepository& repository, QObject* parent,
                                                                 DialogFactory dialog_factory)
    : QObject(parent), repository_(repository), dialog_factory_(std::move(dialog_factory)) {
    if (!dialog_factory_) {
        // The application's windows: broker logins open the desktop's default browser.
        install_desktop_browser_opener();
        dialog_factory_ = [](storage::DataRepository& repo, QWidget* owner, ReplayTimezoneProvider zone,
                             const QString& currency) {
            return new MarketDataManagerDialog(&repo, owner, std::move(zone), nullptr, currency);
        };
    }
}

HistoricalDataManagerController::~HistoricalDataManagerController() {
    if (destroyed_connection_) {
        disconnect(destroyed_connection_);
    }
}

void HistoricalDataManagerController::forget() {
    if (destroyed_connection_) {
        disconnect(destroyed_connection_);
    }
    dialog_.clear();
    callback_.reset();
    callback_connection_ = {};
}

MarketDataManagerDialog* HistoricalDataManagerController::acquire(const ManagerOpening& opening) {
    if (!dialog_) {
        MarketDataManagerDialog* window =
            dialog_factory_(repository_, nullptr, opening.replay_timezone_provider, opening.account_currency);
        dialog_ = window;
        callback_.reset();
        callback_connection_ = {};
        destroyed_connection_ = connect(window, &QObject::destroyed, this, [this] { forget(); });
    } else {
        dialog_->set_replay_timezone_provider(opening.replay_timezone_provider);
        dialog_->set_repair_account_currency(opening.account_currency);
        dialog_->prepare_for_reentry();
    }
    swap_callback(opening.library_changed_callback);
    return dialog_.data();
}

void HistoricalDataManagerController::swap_callback(const LibraryChangedCallback& callback) {
    if (!dialog_ || callback == callback_) {
        return;
    }
    if (callback_connection_) {
        // A receiver that is already gone has disconnected itself.
        (void)disconnect(callback_connection_);
    }
    callback_ = callback;
    callback_connection_ = {};
    if (callback_) {
        LibraryChangedCallback held = callback_;
        callback_connection_ =
            connect(dialog_.data(), &MarketDataManagerDialog::library_changed, this,
                    tav::ui::guarded("Historical Data Manager library changed", [held] { (*held)(); }));
    }
}

int HistoricalDataManagerController::open(const ManagerOpening& opening) {
    MarketDataManagerDialog* window = acquire(opening);
    if (window->isVisible()) {
        window->raise();
        window->activateWindow();
        return window->result();
    }
    const QPointer<MarketDataManagerDialog> guard(window);
    struct ResetCallback {
        HistoricalDataManagerController& controller;
        const QPointer<MarketDataManagerDialog>& guard;
        ~ResetCallback() {
            if (guard) {
                controller.swap_callback(nullptr);
            }
        }
    } reset{*this, guard};
    const int result = window->exec();
    return guard ? result : QDialog::Rejected;
}

void HistoricalDataManagerController::dispose() {
    if (!dialog_) {
        return;
    }
    const QPointer<MarketDataManagerDialog> window = dialog_;
    forget();
    window->close();
    if (!window) {
        return;
    }
    if (window->has_running_work()) {
        // The window finishes its own close once its workers end; nobody
        // reuses it, so it goes away then.
        window->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        window->deleteLater();
    }
}

}  // namespace tav::providers::ui
