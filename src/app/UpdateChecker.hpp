// app/UpdateChecker.hpp
//
// The update check as the dialog runs it: started on the GUI thread, it never
// waits there. `NetworkUpdateChecker` sends one GET through Qt's asynchronous
// network access and reports through `finished` when the answer, a failure or
// the overall deadline arrives. There is no worker thread, so destroying the
// checker (or the dialog or window that owns it) in the middle of a check only
// aborts the request.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <string>

#include "app/update_service.hpp"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace tav::app {

//! One update check. `finished` is emitted at most once per `start`, always
//! from the event loop (never from inside `start`), and never after `abort`.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UpdateChecker() override = default;
    virtual void start() = 0;
    virtual void abort() = 0;

signals:
    void finished(const tav::app::UpdateResult& result);
};

//! The check against the release manifest endpoint. The endpoint defaults to
//! the built-in release host's "/releases/latest.json"; an empty endpoint
//! reports NETWORK_UNAVAILABLE without any request.
class NetworkUpdateChecker final : public UpdateChecker {
    Q_OBJECT
public:
    struct Options {
        QUrl endpoint;
        std::string approved_host;
        std::string installed_version;
        std::chrono::milliseconds timeout{UPDATE_REQUEST_TIMEOUT_MS};
    };
    //! The production endpoint, host and installed version.
    [[nodiscard]] static Options production_options();

    explicit NetworkUpdateChecker(QObject* parent = nullptr);
    NetworkUpdateChecker(Options options, QObject* parent);
    ~NetworkUpdateChecker() override;

    void start() override;
    void abort() override;
    [[nodiscard]] bool running() const noexcept { return running_; }

private:
    void on_ready_read();
    void on_reply_finished();
    void on_deadline();
    void finish(const UpdateResult& result);
    void drop_reply();

    Options options_;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QTimer* deadline_ = nullptr;
    std::string body_;
    bool over_limit_ = false;
    bool timed_out_ = false;
    bool running_ = false;
    //! Tells a deferred report of an earlier start from the current one.
    std::uint64_t generation_ = 0;
};

}  // namespace tav::app
