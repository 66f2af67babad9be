// providers/ui/ImportWindowTestSupport.hpp
//
// Test support for the Imports tab: settings that keep nothing, and a
// notifier that records every box and answers questions and action boxes
// from queues (No and no action once they run dry).
#pragma once

#include <QDialog>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui::testing {

class NoImportSettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString&) const override { return {}; }
    void set_value(const QString&, const QVariant&) override {}
    void clear() override {}
    void sync() override {}
};

//! Records every box as "title: text"; action boxes are kept whole too.
class ImportNotifier final : public Notifier {
public:
    void information(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    bool question_yes_no(QWidget*, const QString& title, const QString& text) override {
        add(title, text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString choose_action(QWidget*, const ActionMessage& message) override {
        add(message.title, message.text);
        actions.push_back(message);
        if (choices.empty()) return {};
        const QString choice = choices.front();
        choices.pop_front();
        return choice;
    }
    void add(const QString& title, const QString& text) { boxes.push_back(title + ": " + text); }
    QStringList boxes;
    std::vector<ActionMessage> actions;
    std::deque<QString> choices;
    std::deque<bool> answers;
};

//! The manager window over `repository` with these boxes and dialogs, its
//! credentials kept in `folder`, the replay in UTC and the account in USD.
inline std::unique_ptr<MarketDataManagerDialog> import_window(storage::DataRepository& repository,
                                                              std::shared_ptr<Notifier> notifier,
                                                              std::shared_ptr<DialogDriver> dialogs,
                                                              QSettings& geometry,
                                                              const std::filesystem::path& folder) {
    ManagerWindowServices services;
    services.notifier = std::move(notifier);
    services.dialogs = std::move(dialogs);
    services.ui_settings = std::make_shared<NoImportSettings>();
    services.geometry_settings = &geometry;
    return std::make_unique<MarketDataManagerDialog>(
        &repository, nullptr, [] { return QStringLiteral("UTC"); },
        std::make_shared<ProviderCredentialLifecycleStore>(folder / "credentials.dpapi"), QStringLiteral("USD"),
        std::move(services));
}

//! Accepts the import confirmation and refuses every other dialog.
inline int accept_only_the_confirmation(QDialog& dialog) {
    return qobject_cast<ImportConfirmationDialog*>(&dialog) != nullptr ? int(QDialog::Accepted)
                                                                      : int(QDialog::Rejected);
}

}  // namespace tav::providers::ui::testing
