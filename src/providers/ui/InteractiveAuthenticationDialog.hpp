// providers/ui/InteractiveAuthenticationDialog.hpp
//
// The modal window of one browser login. The login runs once, on a plain
// thread named "provider-auth-<provider id>" that the application's worker
// registry owns (so quitting drains it); the window shows each stage and
// closes as accepted when the login succeeded, rejected otherwise. Cancel, the
// Escape key and the title bar's close all ask the login to stop and wait for
// its (cancelled) result; once the thread has ended they close at once.
// `dispose` stops a running login and releases the window; it is not reused.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

#include "providers/provider_sdk/HistoricalDataProvider.hpp"

class QLabel;
class QPushButton;

namespace tav::providers {
class WorkerThread;
}

namespace tav::providers::ui {

class InteractiveAuthenticationWorker;

class InteractiveAuthenticationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int JOIN_LIMIT_MS = 2000;

    InteractiveAuthenticationDialog(std::shared_ptr<HistoricalDataProvider> provider, SecretMap credential_values,
                                    QWidget* parent = nullptr);
    ~InteractiveAuthenticationDialog() override;

    //! The first call starts the login; later calls only run the modal loop.
    int exec() override;
    //! Cancel, Escape and close: stop the login and wait for its result.
    void reject() override;
    void dispose();

    //! Absent until the login ends.
    [[nodiscard]] const std::optional<AuthenticatedSessionResult>& authentication_result() const noexcept {
        return authentication_result_;
    }
    [[nodiscard]] bool login_started() const noexcept { return started_; }
    [[nodiscard]] bool login_running() const;

    QLabel* status_label = nullptr;
    QPushButton* cancel_button = nullptr;

private:
    void start_login();
    void on_stage(const QString& stage);
    void on_finished(const AuthenticatedSessionResult& result);

    std::string provider_id_;
    std::shared_ptr<InteractiveAuthenticationWorker> worker_;
    std::shared_ptr<WorkerThread> thread_;
    std::optional<AuthenticatedSessionResult> authentication_result_;
    bool started_ = false;
};

}  // namespace tav::providers::ui
