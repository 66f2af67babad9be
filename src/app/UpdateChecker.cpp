// app/UpdateChecker.cpp
#include "app/UpdateChecker.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "app/public_resources.hpp"
#include "app/shell_constants.hpp"
#include "core/Log.hpp"

namespace tav::app {
namespace {

//! Failures before any HTTP answer that mean the network could not be reached.
bool is_network_failure(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            return true;
        default:
            return false;
    }
}

}  // namespace

NetworkUpdateChecker::Options NetworkUpdateChecker::production_options() {
    Options options;
    options.approved_host = std::string(approved_release_host());
    const auto url = release_manifest_url(options.approved_host);
    options.endpoint = url.empty() ? QUrl{} : QUrl(QString::fromStdString(url), QUrl::StrictMode);
    options.installed_version = std::string(APP_VERSION);
    return options;
}

NetworkUpdateChecker::NetworkUpdateChecker(QObject* parent) : NetworkUpdateChecker(production_options(), parent) {}

NetworkUpdateChecker::NetworkUpdateChecker(Options options, QObject* parent)
    : UpdateChecker(parent), options_(std::move(options)), deadline_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &NetworkUpdateChecker::on_deadline);
}

NetworkUpdateChecker::~NetworkUpdateChecker() { drop_reply(); }

void NetworkUpdateChecker::start() {
    if (running_) {
        return;
    }
    running_ = true;
    ++generation_;
    body_.clear();
    over_limit_ = false;
    timed_out_ = false;

    // Reports decided before any request still arrive from the event loop.
    const auto report_later = [this](UpdateState state) {
        QTimer::singleShot(0, this, [this, state, generation = generation_] {
            if (running_ && generation == generation_) {
                finish(failed_update_result(state, options_.installed_version));
            }
        });
    };
    try {
        (void)parse_semantic_version(options_.installed_version);
    } catch (const UpdateCheckError&) {
        report_later(UpdateState::INVALID_MANIFEST);
        return;
    }
    if (options_.approved_host.empty() || !options_.endpoint.isValid() || options_.endpoint.isEmpty()) {
        report_later(UpdateState::NETWORK_UNAVAILABLE);
        return;
    }

    if (network_ == nullptr) {
        network_ = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(options_.endpoint);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", QByteArray("Tavrello/") + QByteArray(APP_VERSION.data(), APP_VERSION.size()));
    // The manifest may come only from the host asked; TLS verification stays at Qt's default.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const auto timeout_ms = static_cast<int>(options_.timeout.count());
    request.setTransferTimeout(timeout_ms);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &NetworkUpdateChecker::on_ready_read);
    connect(reply_, &QNetworkReply::finished, this, &NetworkUpdateChecker::on_reply_finished);
    deadline_->start(timeout_ms);
}

void NetworkUpdateChecker::abort() {
    running_ = false;
    deadline_->stop();
    drop_reply();
}

void NetworkUpdateChecker::on_ready_read() {
    try {
        if (reply_ == nullptr || over_limit_ || !reply_->isOpen()) {
            return;
        }
        const auto room = static_cast<qint64>(MAX_MANIFEST_BYTES + 1 - body_.size());
        const auto chunk = reply_->read(room);
        body_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        if (body_.size() > MAX_MANIFEST_BYTES) {
            over_limit_ = true;
            if (reply_->isRunning()) {
                reply_->abort();
            }
        }
    } catch (const std::exception& error) {
        core::get_logger("tavrello")->warn("Update check read failed: {}", error.what());
        finish(failed_update_result(UpdateState::CHECK_FAILED, options_.installed_version));
    }
}

void NetworkUpdateChecker::on_deadline() {
    timed_out_ = true;
    if (reply_ != nullptr) {
        reply_->abort();
    } else if (running_) {
        finish(failed_update_result(UpdateState::NETWORK_UNAVAILABLE, options_.installed_version));
    }
}

void NetworkUpdateChecker::on_reply_finished() {
    if (reply_ == nullptr || !running_) {
        return;
    }
    try {
        if (!over_limit_) {
            on_ready_read();
            if (!running_) {
                return;
            }
        }
        const auto error = reply_->error();
        const auto status_value = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool answered = status_value.isValid();
        ManifestResponse response;
        response.status = status_value.toInt();
        response.content_type = reply_->rawHeader("Content-Type").toStdString();
        response.body = std::move(body_);
        body_.clear();

        if (timed_out_) {
            finish(failed_update_result(UpdateState::NETWORK_UNAVAILABLE, options_.installed_version));
        } else if (over_limit_ || error == QNetworkReply::NoError) {
            finish(check_for_updates(
                options_.installed_version, [&response] { return decode_manifest_response(response); },
                options_.approved_host));
        } else if (answered && response.status != 200) {
            finish(failed_update_result(UpdateState::SERVER_ERROR, options_.installed_version));
        } else if (!answered && is_network_failure(error)) {
            finish(failed_update_result(UpdateState::NETWORK_UNAVAILABLE, options_.installed_version));
        } else {
            finish(failed_update_result(UpdateState::CHECK_FAILED, options_.installed_version));
        }
    } catch (const std::exception& error) {
        core::get_logger("tavrello")->warn("Update check failed: {}", error.what());
        finish(failed_update_result(UpdateState::CHECK_FAILED, options_.installed_version));
    }
}

void NetworkUpdateChecker::finish(const UpdateResult& result) {
    running_ = false;
    deadline_->stop();
    drop_reply();
    emit finished(result);
}

void NetworkUpdateChecker::drop_reply() {
    if (reply_ == nullptr) {
        return;
    }
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    if (reply->isRunning()) {
        reply->abort();
    }
    reply->deleteLater();
}

}  // namespace tav::app
