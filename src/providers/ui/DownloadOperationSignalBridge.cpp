// providers/ui/DownloadOperationSignalBridge.cpp
#include "providers/ui/DownloadOperationSignalBridge.hpp"

#include <QThread>

#include "ui/guarded.hpp"

namespace tav::providers::ui {

DownloadOperationSignalBridge::DownloadOperationSignalBridge(DownloadOperationOwner& owner, QObject* operation,
                                                             QThread* thread, QObject* parent)
    : QObject(parent), owner_(owner), operation_(operation), thread_(thread) {}

void DownloadOperationSignalBridge::finished(const QString& symbol) { complete(Outcome::FINISHED, symbol); }

void DownloadOperationSignalBridge::cancelled(const QString& symbol) { complete(Outcome::CANCELLED, symbol); }

void DownloadOperationSignalBridge::failed(const QString& message) { complete(Outcome::FAILED, message); }

void DownloadOperationSignalBridge::complete(Outcome outcome, const QString& text) {
    if (terminal_received_) {
        return;
    }
    terminal_received_ = true;
    tav::ui::run_guarded("DownloadOperationSignalBridge.complete", [&] {
        switch (outcome) {
            case Outcome::FINISHED:
                owner_.download_finished(operation_, text);
                break;
            case Outcome::CANCELLED:
                owner_.download_cancelled(operation_, text);
                break;
            case Outcome::FAILED:
                owner_.download_failed(operation_, text);
                break;
        }
    });
    if (!operation_.isNull()) {
        operation_->deleteLater();
    }
    if (!thread_.isNull()) {
        thread_->quit();
    }
    deleteLater();
}

}  // namespace tav::providers::ui
