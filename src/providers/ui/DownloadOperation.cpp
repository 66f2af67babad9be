// providers/ui/DownloadOperation.cpp
#include "providers/ui/DownloadOperation.hpp"

#include <utility>

namespace tav::providers::ui {

DownloadOperation::DownloadOperation(FirstGenerationDownloadRequest request) : job_(std::move(request)) {}

void DownloadOperation::run() {
    job_.run({[this](const core::Json& mapping) { emit progress(mapping); },
              [this](const std::string& symbol) { emit finished(QString::fromStdString(symbol)); },
              [this](const std::string& symbol) { emit cancelled(QString::fromStdString(symbol)); },
              [this](const std::string& message) { emit failed(QString::fromStdString(message)); }});
}

void DownloadOperation::cancel() {
    job_.cancel([this](const core::Json& mapping) { emit progress(mapping); });
}

}  // namespace tav::providers::ui
