// challenge/ui/ChallengeConfigDialog.hpp
//
// The modal dialog in which the user creates and maintains challenge
// definitions. It lists every stored definition, edits one at a time, and
// stores each change in the repository at once (closing neither saves nor
// undoes anything). Limits either follow a prepared template (read-only, in
// percent of the account size) or, under Custom, are typed as amounts.
//
// Errors never leave a handler: a refused change shows the policy's message,
// any other repository error a fixed sentence (details go to the log), and
// the list is rebuilt from the repository. A templates file that cannot be
// used leaves the dialog usable with the Custom template only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "challenge/ChallengeManager.hpp"
#include "challenge/ChallengeTemplates.hpp"

namespace tav::challenge::ui {

class ChallengeConfigDialog final : public QDialog {
public:
    //! Shows one modal warning; tests record instead.
    using WarningPresenter = std::function<void(const QString& title, const QString& text)>;
    //! Asks a Yes/No question; true for Yes.
    using QuestionPresenter = std::function<bool(const QString& title, const QString& text)>;

    explicit ChallengeConfigDialog(ChallengeManager& manager, QWidget* parent = nullptr,
                                   const std::filesystem::path& templates_file = challenge_template_data_path());

    void set_presenters(WarningPresenter warning, QuestionPresenter question);

    // The controls, for the window's tests.
    QListWidget* definition_list = nullptr;
    QComboBox* template_combo = nullptr;
    QLineEdit* name_edit = nullptr;
    QComboBox* currency_combo = nullptr;
    QComboBox* account_size_combo = nullptr;
    QLineEdit* profit_target_edit = nullptr;
    QLineEdit* daily_loss_edit = nullptr;
    QLineEdit* max_drawdown_edit = nullptr;
    QComboBox* min_days_combo = nullptr;
    QComboBox* max_days_combo = nullptr;
    QComboBox* leverage_combo = nullptr;
    QCheckBox* enabled_check = nullptr;
    QPlainTextEdit* notes_edit = nullptr;
    QLabel* load_error_label = nullptr;
    QPushButton* create_button = nullptr;
    QPushButton* duplicate_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* save_button = nullptr;

    [[nodiscard]] const std::string& active_id() const noexcept { return active_id_; }
    [[nodiscard]] const std::vector<ChallengeTemplate>& templates() const noexcept { return templates_; }

private:
    void load_templates(const std::filesystem::path& file);
    void build();
    void rebuild_list(const std::string& preferred_id = {});
    [[nodiscard]] ChallengeDefinition default_definition() const;
    [[nodiscard]] const ChallengeTemplate& template_for(const ChallengeDefinition& definition) const;
    [[nodiscard]] const ChallengeTemplate& current_template() const;
    void show_definition(const ChallengeDefinition& definition);
    void apply_template(bool update_name);
    [[nodiscard]] std::optional<ChallengeDefinition> form_definition();
    [[nodiscard]] double account_size() const;

    void on_create();
    void on_duplicate();
    void on_delete();
    void on_save();
    //! Runs a repository change; on an error warns, logs and rebuilds the list.
    void change(const char* context, const std::function<void()>& body);

    ChallengeManager& manager_;
    std::vector<ChallengeTemplate> templates_;
    std::string active_id_;
    bool loading_ = false;
    WarningPresenter warning_;
    QuestionPresenter question_;
};

}  // namespace tav::challenge::ui
