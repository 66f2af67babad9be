// providers/ui/DownloadOperationSignalBridge.hpp
//
// Receives a download worker's terminal signal on the GUI thread, hands it to
// the owner (which may show modal boxes), then retires the worker, asks its
// thread to quit (nothing waits for it) and deletes itself. Only the first
// terminal signal counts; an owner handler that throws still retires all.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QThread;

namespace tav::providers::ui {

//! What the window offers the bridge.
class DownloadOperationOwner {
public:
    virtual ~DownloadOperationOwner() = default;
    virtual void download_finished(QObject* operation, const QString& symbol) = 0;
    virtual void download_cancelled(QObject* operation, const QString& symbol) = 0;
    virtual void download_failed(QObject* operation, const QString& message) = 0;
};

class DownloadOperationSignalBridge : public QObject {
    Q_OBJECT

public:
    //! `parent` is the owner window, so the bridge lives on the GUI thread.
    DownloadOperationSignalBridge(DownloadOperationOwner& owner, QObject* operation, QThread* thread,
                                  QObject* parent);

    void finished(const QString& symbol);
    void cancelled(const QString& symbol);
    void failed(const QString& message);

    [[nodiscard]] bool terminal_received() const noexcept { return terminal_received_; }

private:
    enum class Outcome { FINISHED, CANCELLED, FAILED };
    void complete(Outcome outcome, const QString& text);

    DownloadOperationOwner& owner_;
    QPointer<QObject> operation_;
    QPointer<QThread> thread_;
    bool terminal_received_ = false;
};

}  // namespace tav::providers::ui
