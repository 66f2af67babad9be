// providers/ui/UniversalImportOperation.cpp
#include "providers/ui/UniversalImportOperation.hpp"

#include <utility>

namespace tav::providers::ui {

UniversalImportOperation::UniversalImportOperation(HistoricalDataManager& manager, imports::ImportSource source,
                                                   std::optional<imports::ImportOptions> options,
                                                   imports::ImportSession* session)
    : job_(manager, std::move(source), std::move(options), session) {}

void UniversalImportOperation::run() {
    job_.run({[this](const core::Json& mapping) { emit progress(mapping); },
              [this](const imports::ImportResult& result) { emit finished(result); },
              [this](const std::string& message) { emit failed(QString::fromStdString(message)); }});
}

}  // namespace tav::providers::ui
