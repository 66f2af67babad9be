// app/UpdateCheckDialog.cpp
#include "app/UpdateCheckDialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/UpdateChecker.hpp"
#include "app/shell_constants.hpp"
#include "core/Log.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {
namespace {

using tav::ui::qs;

QString version_lines(const UpdateResult& result) {
    return QStringLiteral("Installed version: %1\nLatest version: %2")
        .arg(qs(result.installed_version), qs(result.latest_version.value_or(std::string{})));
}

void log_failure(const char* where, const std::exception& error) {
    core::get_logger("tavrello")->error("Update check dialog: {} failed: {}", where, error.what());
}

}  // namespace

UpdateCheckDialog::UpdateCheckDialog(QWidget* parent, UpdateChecker* checker, ResourceOpener browser_opener,
                                     bool auto_start, WarningPort warn, std::string approved_host)
    : QDialog(parent),
      checker_(checker != nullptr ? checker : new NetworkUpdateChecker(nullptr)),
      browser_opener_(browser_opener ? std::move(browser_opener) : desktop_browser_opener()),
      warn_(warn ? std::move(warn) : message_box_warning()),
      approved_host_(std::move(approved_host)) {
    checker_->setParent(this);
    connect(checker_, &UpdateChecker::finished, this, &UpdateCheckDialog::on_check_finished);

    setWindowTitle(QStringLiteral("Check for Updates"));
    setAccessibleName(QStringLiteral("Tavrello update check"));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);
    title_ = new QLabel(QStringLiteral("Checking for updates..."), this);
    detail_ = new QLabel(QStringLiteral("Installed version: %1\n\nConnecting securely to Tavrello...").arg(qs(APP_VERSION)),
                         this);
    detail_->setWordWrap(true);
    action_ = new QPushButton(QStringLiteral("Download Update"), this);
    action_->hide();
    notes_ = new QPushButton(QStringLiteral("View Release Notes"), this);
    notes_->hide();
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    layout->addWidget(title_);
    layout->addWidget(detail_);
    layout->addWidget(action_);
    layout->addWidget(notes_);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &UpdateCheckDialog::reject);
    connect(action_, &QPushButton::clicked, this, [this] {
        open_page(result_ && result_->manifest ? std::optional(result_->manifest->download_url) : std::nullopt,
                  QStringLiteral("Tavrello download page"));
    });
    connect(notes_, &QPushButton::clicked, this, [this] {
        open_page(result_ && result_->manifest ? result_->manifest->release_notes_url : std::nullopt,
                  QStringLiteral("Tavrello release notes"));
    });
    if (auto_start) {
        QTimer::singleShot(0, this, [this] { start_check(); });
    }
}

UpdateCheckDialog::~UpdateCheckDialog() {
    // The checker is a child and would be destroyed after this body; stop it
    // first so no late report reaches a half-destroyed dialog.
    checker_->disconnect(this);
    checker_->abort();
}

void UpdateCheckDialog::start_check() {
    try {
        if (checking_) {
            return;
        }
        if (approved_host_.empty()) {
            // No address to ask: say so instead of blaming the connection.
            title_->setText(QStringLiteral("Updates cannot be checked."));
            detail_->setText(QStringLiteral("%1 Tavrello has no address to check for updates.\n\nInstalled version: %2")
                                 .arg(QString::fromLatin1(NO_WEBSITE_CONFIGURED_TEXT), qs(APP_VERSION)));
            buttons_->setStandardButtons(QDialogButtonBox::Ok);
            return;
        }
        checking_ = true;
        checker_->start();
    } catch (const std::exception& error) {
        log_failure("start", error);
        on_check_finished(failed_update_result(UpdateState::CHECK_FAILED, APP_VERSION));
    }
}

void UpdateCheckDialog::on_check_finished(const UpdateResult& result) {
    checking_ = false;
    apply_result(result);
}

void UpdateCheckDialog::apply_result(const UpdateResult& result) {
    try {
        result_ = result;
        if (user_closed_) {
            QDialog::reject();
            return;
        }
        action_->hide();
        notes_->hide();
        if (result.state == UpdateState::UP_TO_DATE) {
            title_->setText(QStringLiteral("Tavrello is up to date."));
            detail_->setText(version_lines(result));
            buttons_->setStandardButtons(QDialogButtonBox::Ok);
        } else if (result.state == UpdateState::UPDATE_AVAILABLE && result.manifest) {
            const auto& manifest = *result.manifest;
            title_->setText(QStringLiteral("A new Tavrello version is available."));
            QString detail = version_lines(result);
            if (manifest.release_date) {
                detail += QStringLiteral("\nRelease date: ") + qs(*manifest.release_date);
            }
            if (!manifest.download_available) {
                detail += QStringLiteral(
                    "\n\nThe certified installer is not published yet. The official download page will show the "
                    "current release status.");
            }
            detail_->setText(detail);
            action_->setText(manifest.download_available ? QStringLiteral("Download Update")
                                                         : QStringLiteral("View Release Status"));
            action_->show();
            notes_->setVisible(manifest.release_notes_url.has_value());
            buttons_->setStandardButtons(QDialogButtonBox::Close);
        } else {
            title_->setText(QStringLiteral("Could not check for updates."));
            detail_->setText(QStringLiteral("Please check your internet connection and try again later.\n\n"
                                            "Installed version: ") +
                             qs(result.installed_version));
            buttons_->setStandardButtons(QDialogButtonBox::Ok);
        }
    } catch (const std::exception& error) {
        log_failure("showing the result", error);
    }
}

void UpdateCheckDialog::reject() {
    if (checking_) {
        user_closed_ = true;
        hide();
        return;
    }
    QDialog::reject();
}

void UpdateCheckDialog::open_page(const std::optional<std::string>& url, const QString& label) {
    try {
        if (url && open_release_url(*url, browser_opener_, approved_host_)) {
            return;
        }
    } catch (const std::exception& error) {
        log_failure("opening a page", error);
    }
    warn_(this, qs(PRODUCT_NAME),
          QStringLiteral("Unable to open the %1 in your default browser. Please check your browser settings and "
                         "internet connection.")
              .arg(label));
}

}  // namespace tav::app
