// providers/ui/ImportPreviewOperation.hpp
//
// The worker that looks at a chosen import source before any question is
// asked: the session's detection and preview, then, when a saved profile fits
// the preview's header, a second session previewed with that profile. A large
// archive is copied and read member by member, so this runs on its own
// QThread while the window shows its progress and stays responsive.
//
// Threads: `run` on the worker's thread; `cancel` from any thread. The
// outcome is written before `done` is emitted and read by the GUI thread only
// once the worker's thread has finished.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers {
class HistoricalDataManager;
}
namespace tav::providers::imports {
class ImportSession;
}

namespace tav::providers::ui {

class ImportPreviewOperation : public QObject {
    Q_OBJECT

public:
    //! The manager outlives the worker.
    ImportPreviewOperation(const HistoricalDataManager& manager, imports::ImportSource source,
                           imports::ImportOptions options);
    ~ImportPreviewOperation() override;

    enum class Outcome { PENDING, READY, FAILED, STOPPED };

    void run();
    void cancel() noexcept { cancellation_.cancel(); }
    //! Whether Cancel was pressed, whatever the worker then managed.
    [[nodiscard]] bool cancelled() const noexcept { return cancellation_.is_cancelled(); }

    //! After `done`, on the GUI thread: how the look ended, the failure's text,
    //! the options (with a reused profile's id), the session the preview was
    //! made on, and the preview (READY only).
    [[nodiscard]] Outcome outcome() const noexcept { return outcome_; }
    [[nodiscard]] const QString& failure() const noexcept { return failure_; }
    //! The import error category of the failure; empty when it carried none.
    [[nodiscard]] const std::string& failure_category() const noexcept { return failure_category_; }
    [[nodiscard]] const imports::ImportSource& source() const noexcept { return source_; }
    [[nodiscard]] const imports::ImportOptions& options() const noexcept { return options_; }
    [[nodiscard]] std::unique_ptr<imports::ImportSession> take_session();
    [[nodiscard]] const imports::ImportPreview& preview() const { return preview_.value(); }

signals:
    void progress(const tav::core::Json& mapping);
    //! The look has ended; `outcome` says how.
    void done();

private:
    Outcome outcome_ = Outcome::PENDING;
    QString failure_;
    std::string failure_category_;
    const HistoricalDataManager& manager_;
    imports::ImportSource source_;
    imports::ImportOptions options_;
    core::CancellationFlag cancellation_;
    std::unique_ptr<imports::ImportSession> session_;
    std::optional<imports::ImportPreview> preview_;
};

}  // namespace tav::providers::ui
