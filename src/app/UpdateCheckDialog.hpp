// app/UpdateCheckDialog.hpp
//
// The "Check for Updates" dialog. It runs one check through an
// `UpdateChecker` on the GUI thread without ever waiting there, shows one of
// three outcomes, and opens the download page or the release notes in the
// browser only through the approved-URL test. Closing it during a check only
// hides it; the late result then rejects the hidden dialog and never shows
// it again. Destroying it (or its parent window) during a check aborts the
// request.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "app/help_actions.hpp"
#include "app/update_service.hpp"

class QLabel;
class QPushButton;
class QDialogButtonBox;

namespace tav::app {

class UpdateChecker;

class UpdateCheckDialog : public QDialog {
    Q_OBJECT
public:
    //! Takes ownership of `checker` (a NetworkUpdateChecker when null). The
    //! browser opener defaults to the desktop's, the warning to a message box.
    explicit UpdateCheckDialog(QWidget* parent, UpdateChecker* checker = nullptr, ResourceOpener browser_opener = {},
                               bool auto_start = true, WarningPort warn = {},
                               std::string approved_host = std::string(approved_release_host()));
    ~UpdateCheckDialog() override;

    void start_check();
    void apply_result(const UpdateResult& result);
    void reject() override;

    [[nodiscard]] bool checking() const noexcept { return checking_; }
    [[nodiscard]] bool closed_while_checking() const noexcept { return user_closed_; }
    [[nodiscard]] const std::optional<UpdateResult>& update_result() const noexcept { return result_; }
    [[nodiscard]] QLabel* title_label() const noexcept { return title_; }
    [[nodiscard]] QLabel* detail_label() const noexcept { return detail_; }
    [[nodiscard]] QPushButton* action_button() const noexcept { return action_; }
    [[nodiscard]] QPushButton* notes_button() const noexcept { return notes_; }
    [[nodiscard]] QDialogButtonBox* button_box() const noexcept { return buttons_; }

private:
    void on_check_finished(const UpdateResult& result);
    void open_page(const std::optional<std::string>& url, const QString& label);

    UpdateChecker* checker_ = nullptr;
    ResourceOpener browser_opener_;
    WarningPort warn_;
    std::string approved_host_;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* action_ = nullptr;
    QPushButton* notes_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::optional<UpdateResult> result_;
    bool checking_ = false;
    bool user_closed_ = false;
};

}  // namespace tav::app
