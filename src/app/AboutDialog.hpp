// app/AboutDialog.hpp
//
// The modal "About Tavrello" dialog: product name, version and build, with
// buttons that open the user manual, the website and support exactly as the
// Help menu's entries do (and warn the same way when that fails).
#pragma once

#include <QDialog>
#include <string_view>

#include "app/help_actions.hpp"

class QLabel;
class QPushButton;

namespace tav::app {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    //! Without a website `host` the website and support links are disabled and say so.
    explicit AboutDialog(QWidget* parent, HelpPorts ports = {},
                         std::string_view host = approved_release_host());

    [[nodiscard]] QLabel* product_label() const noexcept { return product_; }
    [[nodiscard]] QLabel* version_label() const noexcept { return version_; }
    [[nodiscard]] QLabel* build_label() const noexcept { return build_; }
    [[nodiscard]] QPushButton* manual_button() const noexcept { return manual_; }
    [[nodiscard]] QPushButton* website_button() const noexcept { return website_; }
    [[nodiscard]] QPushButton* support_button() const noexcept { return support_; }
    [[nodiscard]] QPushButton* close_button() const noexcept { return close_; }

private:
    HelpPorts ports_;
    QLabel* product_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* build_ = nullptr;
    QPushButton* manual_ = nullptr;
    QPushButton* website_ = nullptr;
    QPushButton* support_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace tav::app
