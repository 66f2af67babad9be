// app/AboutDialog.cpp
#include "app/AboutDialog.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell_constants.hpp"
#include "core/Log.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {
namespace {

using tav::ui::qs;

template <class Action>
void guarded(const char* what, Action&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        core::get_logger("tavrello")->error("About dialog: {} failed: {}", what, error.what());
    }
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent, HelpPorts ports, std::string_view host)
    : QDialog(parent), ports_(std::move(ports)) {
    setWindowTitle(QStringLiteral("About %1").arg(qs(PRODUCT_NAME)));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(10);
    product_ = new QLabel(qs(PRODUCT_NAME), this);
    QFont heading = product_->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.5);
    heading.setBold(true);
    product_->setFont(heading);
    version_ = new QLabel(QStringLiteral("Version %1").arg(qs(APP_VERSION)), this);
    build_ = new QLabel(QStringLiteral("Build %1").arg(build_identifier()), this);
    build_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(product_);
    layout->addWidget(version_);
    layout->addWidget(build_);

    auto* links = new QHBoxLayout;
    manual_ = new QPushButton(QStringLiteral("User Manual"), this);
    website_ = new QPushButton(QStringLiteral("Tavrello Website"), this);
    support_ = new QPushButton(QStringLiteral("Contact Support"), this);
    for (QPushButton* link : {website_, support_}) {
        link->setEnabled(!host.empty());
        if (host.empty()) {
            link->setToolTip(QString::fromLatin1(NO_WEBSITE_CONFIGURED_TEXT));
        }
    }
    links->addWidget(manual_);
    links->addWidget(website_);
    links->addWidget(support_);
    layout->addLayout(links);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close_ = buttons->button(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(manual_, &QPushButton::clicked, this, [this] { guarded("User Manual", [this] { (void)open_help_manual(this, ports_); }); });
    connect(website_, &QPushButton::clicked, this, [this] {
        guarded("Tavrello Website", [this] { (void)open_help_url(this, website_url(), website_->text(), ports_); });
    });
    connect(support_, &QPushButton::clicked, this, [this] {
        guarded("Contact Support", [this] { (void)open_help_url(this, support_url(), support_->text(), ports_); });
    });
}

}  // namespace tav::app
