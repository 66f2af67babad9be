// app/ShellHistoricalDataManager.cpp
#include "app/ShellHistoricalDataManager.hpp"

#include <QCoreApplication>
#include <QDialog>

#include "providers/ui/HistoricalDataManagerController.hpp"

namespace tav::app {

ShellHistoricalDataManagerPort::ShellHistoricalDataManagerPort(RepositorySource repository, ControllerFactory factory)
    : repository_(std::move(repository)), factory_(std::move(factory)) {}

ShellHistoricalDataManagerPort::~ShellHistoricalDataManagerPort() {
    // After the application object is gone no window may be touched; the
    // quit hook has disposed the controller by then.
    if (QCoreApplication::instance() != nullptr) {
        dispose();
    }
}

int ShellHistoricalDataManagerPort::open(QWidget* /*parent*/, std::function<QString()> replay_timezone,
                                         std::function<QString()> account_currency,
                                         std::function<void()> library_changed) {
    if (!controller_) {
        storage::DataRepository* repository = repository_();
        if (repository == nullptr) {
            return QDialog::Rejected;
        }
        controller_ = factory_ ? factory_(*repository)
                               : std::make_unique<providers::ui::HistoricalDataManagerController>(*repository);
    }
    providers::ui::ManagerOpening opening;
    opening.replay_timezone_provider = std::move(replay_timezone);
    opening.account_currency = account_currency ? account_currency() : QStringLiteral("USD");
    if (library_changed) {
        opening.library_changed_callback = std::make_shared<const std::function<void()>>(std::move(library_changed));
    }
    return controller_->open(opening);
}

void ShellHistoricalDataManagerPort::dispose() {
    if (controller_) {
        controller_->dispose();
        controller_.reset();
    }
}

}  // namespace tav::app
