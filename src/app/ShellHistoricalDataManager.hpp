// app/ShellHistoricalDataManager.hpp
//
// The shell's Historical Data Manager: one controller over the shell's
// current market-data repository, made at the first opening after each
// workspace (re)build and disposed when the workspace is rebuilt or the
// application quits.
#pragma once

#include <functional>
#include <memory>

#include "app/shell_ports.hpp"

namespace tav::storage {
class DataRepository;
}
namespace tav::providers::ui {
class HistoricalDataManagerController;
}

namespace tav::app {

class ShellHistoricalDataManagerPort final : public HistoricalDataManagerPort {
public:
    using RepositorySource = std::function<storage::DataRepository*()>;
    using ControllerFactory =
        std::function<std::unique_ptr<providers::ui::HistoricalDataManagerController>(storage::DataRepository&)>;

    //! `repository` gives the shell's current repository; without a factory,
    //! controllers make default windows.
    explicit ShellHistoricalDataManagerPort(RepositorySource repository, ControllerFactory factory = {});
    ~ShellHistoricalDataManagerPort() override;

    int open(QWidget* parent, std::function<QString()> replay_timezone, std::function<QString()> account_currency,
             std::function<void()> library_changed) override;
    void dispose() override;
    //! The current controller; none before the first opening and after `dispose`.
    [[nodiscard]] providers::ui::HistoricalDataManagerController* controller() const { return controller_.get(); }

private:
    RepositorySource repository_;
    ControllerFactory factory_;
    std::unique_ptr<providers::ui::HistoricalDataManagerController> controller_;
};

}  // namespace tav::app
