// setup/ui/TickCsvLoadWorker.cpp
#include "setup/ui/TickCsvLoadWorker.hpp"

#include <filesystem>

namespace tav::setup_ui {

TickCsvLoadWorker::TickCsvLoadWorker(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

void TickCsvLoadWorker::run() {
    try {
        auto result =
            std::make_shared<setup::TickCsvLoadResult>(setup::run_tick_csv_load(std::filesystem::path(path_.toStdString())));
        emit finished(std::move(result));
    } catch (const std::exception& failure) {
        // run_tick_csv_load already logged the cause and gives the user's text.
        emit error(QString::fromStdString(failure.what()));
    }
}

}  // namespace tav::setup_ui
