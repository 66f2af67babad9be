// setup/ui/TickCsvLoadWorker.hpp
//
// The worker object of one background tick-CSV load. It lives on the load's
// own thread, touches no widget and no shared state, and gives up everything
// it built with the `finished` signal.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "setup/TickCsvLoadJob.hpp"

namespace tav::setup_ui {

using TickCsvLoadResultPtr = std::shared_ptr<setup::TickCsvLoadResult>;

class TickCsvLoadWorker : public QObject {
    Q_OBJECT
public:
    explicit TickCsvLoadWorker(QString path, QObject* parent = nullptr);

    [[nodiscard]] const QString& path() const noexcept { return path_; }

public slots:
    //! Runs the load; emits exactly one of the two signals.
    void run();

signals:
    void finished(tav::setup_ui::TickCsvLoadResultPtr result);
    //! Text for the user.
    void error(QString message);

private:
    QString path_;
};

}  // namespace tav::setup_ui

Q_DECLARE_METATYPE(tav::setup_ui::TickCsvLoadResultPtr)
