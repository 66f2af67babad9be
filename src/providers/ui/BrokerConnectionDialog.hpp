// providers/ui/BrokerConnectionDialog.hpp
//
// The modal form that collects a provider's credentials, built from its
// credential fields: one entry per field the user has to type
// (required fields first), hidden fields filled with their defaults, an
// optional setup-help panel with the broker's redirect address, and the
// choice to remember the credentials. Connect checks that every required
// value is there before the dialog closes as accepted; nothing is stored here.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;

namespace tav::providers::ui {

class Notifier;

class BrokerConnectionDialog : public QDialog {
    Q_OBJECT
public:
    //! Without a notifier, Qt's message boxes.
    BrokerConnectionDialog(const ProviderDescriptor& provider, const ProviderCredentialSpec& credential_spec,
                           QWidget* parent = nullptr, bool remember_credentials = false,
                           std::shared_ptr<Notifier> notifier = nullptr);

    //! The hidden defaults overlaid by each visible entry's trimmed text.
    [[nodiscard]] ProviderCredential credential() const;
    [[nodiscard]] bool remember_credentials() const;
    //! The address a broker's developer app must redirect to; empty when no field names one.
    [[nodiscard]] const QString& redirect_url() const noexcept { return redirect_url_; }

    //! Connect: the first missing required value is reported and the dialog stays open.
    void validate_and_accept();
    void toggle_setup_help(bool shown);

    //! Field id -> entry, for every visible field.
    std::map<std::string, QLineEdit*> field_entries;
    QCheckBox* remember_box = nullptr;
    QPushButton* setup_help_button = nullptr;
    QFrame* setup_help_panel = nullptr;
    QLineEdit* redirect_entry = nullptr;
    QPushButton* copy_redirect_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* connect_button = nullptr;

private:
    ProviderDescriptor provider_;
    ProviderCredentialSpec needs_;
    std::shared_ptr<Notifier> notifier_;
    //! Field id -> trimmed default, for the hidden fields that have one.
    std::map<std::string, std::string> hidden_values_;
    QString redirect_url_;
};

}  // namespace tav::providers::ui
