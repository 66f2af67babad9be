// app/ShellPendingModifyPrompt.hpp
//
// The trading workspace's pending-order modify dialog over the workspace
// window: the terminal's `PendingOrderModifyDialog`, preset with the values
// the workspace proposes, its Apply button relabelled as the request asks and
// wired to the workspace's confirm action. GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "trading_ui/TradingWorkspacePorts.hpp"

namespace tav::journal {
class PendingOrderModifyDialog;
}

namespace tav::app {

class ShellPendingModifyPrompt final : public trading_ui::PendingOrderModifyPrompt {
public:
    //! Runs a built dialog (tests script it); empty runs it modally.
    using DialogRunner = std::function<void(journal::PendingOrderModifyDialog&)>;

    explicit ShellPendingModifyPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }
    void set_dialog_runner(DialogRunner runner) { runner_ = std::move(runner); }

    bool run(const trading_ui::PendingOrderModifyRequest& request,
             const std::function<void(trading_ui::PendingOrderModifyDialogHandle&)>& on_confirm) override;

private:
    QPointer<QWidget> parent_;
    DialogRunner runner_;
};

}  // namespace tav::app
