// providers/ui/BrokerConnectionDialog.cpp
#include "providers/ui/BrokerConnectionDialog.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/IsoTime.hpp"
#include "providers/market_data_library/ProviderCredentialGate.hpp"
#include "providers/market_data_library/ProviderManagerRules.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {
namespace {

using tav::ui::qs;

QLabel* muted(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("LibraryMuted"));
    label->setWordWrap(true);
    return label;
}

}  // namespace

BrokerConnectionDialog::BrokerConnectionDialog(const ProviderDescriptor& provider,
                                               const ProviderCredentialSpec& credential_spec, QWidget* parent,
                                               bool remember_credentials, std::shared_ptr<Notifier> notifier)
    : QDialog(parent),
      provider_(provider),
      needs_(credential_spec),
      notifier_(notifier ? std::move(notifier) : std::make_shared<QtNotifier>()) {
    const bool zerodha = provider.provider_id == "zerodha";
    const std::vector<ProviderCredentialField> fields = needs_.all_fields();
    for (const ProviderCredentialField& field : fields) {
        if (metadata_flag(field.metadata, UI_HIDDEN_KEY) && field.metadata.contains(DEFAULT_VALUE_KEY)) {
            hidden_values_[field.field_id] = std::string(core::trim_ascii(metadata_text(field.metadata, DEFAULT_VALUE_KEY)));
        }
    }
    for (const ProviderCredentialField& field : fields) {
        if (metadata_text(field.metadata, SETUP_HELP_KEY) == "zerodha_redirect_url") {
            const auto hidden = hidden_values_.find(field.field_id);
            redirect_url_ = hidden == hidden_values_.end() ? QString() : qs(hidden->second);
            break;
        }
    }

    setWindowTitle(QStringLiteral("Broker Connection"));
    setModal(true);
    setObjectName(QStringLiteral("BrokerConnectionDialog"));
    setAccessibleName(QStringLiteral("Provider authentication dialog"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 16);
    root->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Broker Connection"));
    heading->setObjectName(QStringLiteral("StartupSectionTitle"));
    root->addWidget(heading);
    root->addWidget(muted(zerodha ? QStringLiteral("Enter the API Key and API Secret from your Zerodha Kite Connect "
                                                   "app. The simulator will handle login and authentication "
                                                   "automatically.")
                                  : QStringLiteral("Configure credentials for %1.").arg(qs(provider.display_name))));
    root->addWidget(muted(QStringLiteral(
        "Connection status: credentials are validated by the existing provider authentication backend. If the "
        "session is expired, reconnect here and retry the download.")));

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    auto* broker_caption = new QLabel(QStringLiteral("Broker"));
    broker_caption->setObjectName(QStringLiteral("LibraryMuted"));
    auto* broker_name = new QLabel(qs(provider.display_name));
    broker_name->setObjectName(QStringLiteral("SelectedInfoValue"));
    form->addRow(broker_caption, broker_name);
    for (const ProviderCredentialField& field : fields) {
        if (metadata_flag(field.metadata, UI_HIDDEN_KEY)) {
            continue;
        }
        const QString name = qs(field.display_name);
        auto* label = new QLabel(name);
        label->setObjectName(QStringLiteral("LibraryMuted"));
        auto* entry = new QLineEdit;
        entry->setObjectName(QStringLiteral("LibrarySearch"));
        entry->setAccessibleName(name);
        QString placeholder;
        if (zerodha) {
            placeholder = field.field_id == "api_key"      ? QStringLiteral("Paste your Zerodha API Key")
                          : field.field_id == "api_secret" ? QStringLiteral("Paste your Zerodha API Secret")
                                                           : name;
        } else {
            placeholder = field.description.empty() ? name : qs(field.description);
        }
        entry->setPlaceholderText(placeholder);
        if (needs_.is_secret(field.field_id)) {
            entry->setEchoMode(QLineEdit::Password);
        }
        form->addRow(label, entry);
        field_entries[field.field_id] = entry;
    }
    root->addLayout(form);

    remember_box = new QCheckBox(QStringLiteral("Remember credentials securely on this Windows account"));
    remember_box->setToolTip(QStringLiteral(
        "Indicates whether credentials should be persisted through the existing secure credential lifecycle."));
    remember_box->setChecked(remember_credentials);
    root->addWidget(remember_box);

    setup_help_panel = new QFrame;
    setup_help_panel->setObjectName(QStringLiteral("LibraryInfoCard"));
    auto* help = new QVBoxLayout(setup_help_panel);
    help->addWidget(muted(QStringLiteral("1. Open your Zerodha Kite Connect developer app.\n"
                                         "2. Copy the Redirect URL shown below.\n"
                                         "3. Paste it into the Redirect URL field in the Zerodha developer portal.\n"
                                         "4. Copy the API Key and API Secret from Zerodha.\n"
                                         "5. Paste them into this simulator and press Connect.")));
    auto* caption = new QLabel(QStringLiteral("Redirect URL required by Zerodha"));
    caption->setObjectName(QStringLiteral("LibraryMuted"));
    help->addWidget(caption);
    redirect_entry = new QLineEdit(redirect_url_);
    redirect_entry->setObjectName(QStringLiteral("ZerodhaRedirectUrl"));
    redirect_entry->setReadOnly(true);
    help->addWidget(redirect_entry);
    copy_redirect_button = new QPushButton(QStringLiteral("Copy Redirect URL"));
    help->addWidget(copy_redirect_button, 0, Qt::AlignLeft);
    setup_help_panel->setVisible(false);
    root->addWidget(setup_help_panel);

    auto* buttons = new QHBoxLayout;
    setup_help_button = new QPushButton(QStringLiteral("Setup Help"));
    setup_help_button->setCheckable(true);
    setup_help_button->setToolTip(
        QStringLiteral("Show provider-specific setup help without opening external documentation."));
    setup_help_button->setVisible(!redirect_url_.isEmpty());
    cancel_button = new QPushButton(QStringLiteral("Cancel"));
    connect_button = new QPushButton(QStringLiteral("Connect"));
    connect_button->setObjectName(QStringLiteral("PrimaryButton"));
    connect_button->setToolTip(QStringLiteral("Validate credentials through the existing provider authentication workflow."));
    connect_button->setDefault(true);
    buttons->addWidget(setup_help_button);
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    buttons->addWidget(connect_button);
    root->addLayout(buttons);

    connect(setup_help_button, &QPushButton::toggled, this,
            tav::ui::guarded("Broker connection setup help", [this](bool shown) { toggle_setup_help(shown); }));
    connect(copy_redirect_button, &QPushButton::clicked, this, tav::ui::guarded("Copy broker redirect URL", [this] {
                if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                    clipboard->setText(redirect_url_);
                }
            }));
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(connect_button, &QPushButton::clicked, this,
            tav::ui::guarded("Broker connection", [this] { validate_and_accept(); }));
}

ProviderCredential BrokerConnectionDialog::credential() const {
    ProviderCredential credential;
    credential.metadata = ProviderCredentialMetadata{
        .provider_id = provider_.provider_id,
        .credential_ref = std::string(DEFAULT_CREDENTIAL_REF),
        .account_label = provider_.display_name,
        .authentication_type = needs_.authentication_type,
        .metadata = {{"source", std::string(BROKER_CONNECTION_SOURCE)}},
    };
    for (const auto& [field, value] : hidden_values_) {
        credential.values.insert_or_assign(field, Secret(value));
    }
    for (const auto& [field, entry] : field_entries) {
        credential.values.insert_or_assign(field, Secret(entry->text().trimmed().toStdString()));
    }
    return credential;
}

bool BrokerConnectionDialog::remember_credentials() const { return remember_box->isChecked(); }

void BrokerConnectionDialog::validate_and_accept() {
    const ProviderCredential values = credential();
    for (const ProviderCredentialField& field : needs_.required_fields) {
        if (!field.required) {
            continue;
        }
        const Secret* value = values.value(field.field_id);
        if (value != nullptr && !core::trim_ascii(value->reveal()).empty()) {
            continue;
        }
        const QString text = field.field_id == "api_key"      ? QStringLiteral("Enter your Zerodha API Key.")
                             : field.field_id == "api_secret" ? QStringLiteral("Enter your Zerodha API Secret.")
                                                              : QStringLiteral("Enter %1.").arg(qs(field.display_name));
        notifier_->warning(this, QStringLiteral("Broker Connection"), text);
        return;
    }
    accept();
}

void BrokerConnectionDialog::toggle_setup_help(bool shown) {
    setup_help_panel->setVisible(shown);
    setup_help_button->setText(shown ? QStringLiteral("Hide Setup Help") : QStringLiteral("Setup Help"));
    adjustSize();
}

}  // namespace tav::providers::ui
