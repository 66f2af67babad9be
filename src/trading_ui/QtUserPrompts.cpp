// trading_ui/QtUserPrompts.cpp
#include "trading_ui/QtUserPrompts.hpp"
#include "trading_ui/PartialCloseDialog.hpp"
#include "trading_ui/TradeDetailsDialogs.hpp"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QCursor>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>

#include "ui/message_box_title.hpp"

namespace tav::trading_ui {

namespace {
QString qt(const std::string& text) { return QString::fromStdString(text); }
QString qt(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

//! A message box over `parent` wide enough for its title; the button chosen.
QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const std::string& title,
                                const std::string& text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton default_button = QMessageBox::NoButton) {
    QMessageBox box(icon, qt(title), qt(text), buttons, parent);
    if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
    tav::ui::keep_title_readable(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}  // namespace

void QtUserPrompts::warning(const std::string& title, const std::string& text) {
    (void)ask(parent_, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

std::optional<std::string> QtUserPrompts::choose_menu_entry(const std::vector<MenuEntry>& entries) {
    QMenu root(parent_.data());
    add_menu_entries(root, entries);
    const QAction* chosen = root.exec(QCursor::pos());
    if (chosen == nullptr || chosen->data().toString().isEmpty()) return std::nullopt;
    return chosen->data().toString().toStdString();
}

std::optional<std::string> QtUserPrompts::choose_item(const std::string& title, const std::string& prompt,
                                                      const std::vector<std::string>& items, int current) {
    QStringList list;
    for (const auto& item : items) list.append(QString::fromStdString(item));
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent_.data(), QString::fromStdString(title),
                                                 QString::fromStdString(prompt), list, current, false, &ok);
    if (!ok) return std::nullopt;
    return chosen.toStdString();
}

void add_menu_entries(QMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const auto& entry : entries) {
        if (entry.separator()) {
            menu.addSeparator();
        } else if (!entry.children.empty()) {
            QMenu* sub = menu.addMenu(QString::fromStdString(entry.text));
            add_menu_entries(*sub, entry.children);
        } else {
            QAction* action = menu.addAction(QString::fromStdString(entry.text));
            action->setData(QString::fromStdString(entry.text));
            action->setEnabled(entry.enabled);
        }
    }
}

void QtUserPrompts::information(const std::string& title, const std::string& text) {
    (void)ask(parent_, QMessageBox::Information, title, text, QMessageBox::Ok);
}

std::optional<std::string> QtUserPrompts::partial_close_quantity(const trading::PositionActionProjection& position,
                                                                 std::optional<double> last_close_volume) {
    PartialCloseDialog dialog(position, last_close_volume, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.input_text();
}

void QtUserPrompts::show_position_details(const trading::PositionActionProjection& position,
                                          const std::function<std::string(std::optional<double>)>& format_price,
                                          const std::function<std::string(double)>& format_money) {
    PositionDetailsDialog dialog(position, format_price, format_money, parent_);
    dialog.exec();
}

void QtUserPrompts::show_pending_order_details(
    const trading::PendingOrderActionProjection& order,
    const std::function<std::string(std::optional<double>)>& format_price) {
    PendingOrderDetailsDialog dialog(order, format_price, parent_);
    dialog.exec();
}

void QtUserPrompts::critical(const std::string& title, const std::string& text) {
    (void)ask(parent_, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

bool QtUserPrompts::question_yes_cancel(const std::string& title, const std::string& text) {
    return ask(parent_, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::Cancel,
               QMessageBox::Cancel) == QMessageBox::Yes;
}

std::optional<std::filesystem::path> QtUserPrompts::save_file(const std::string& title,
                                                              const std::filesystem::path& proposed,
                                                              const std::string& filter) {
    const QString chosen = QFileDialog::getSaveFileName(parent_, qt(title), qt(proposed), qt(filter));
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

std::optional<std::filesystem::path> QtUserPrompts::choose_folder(const std::string& title,
                                                                  const std::filesystem::path& start) {
    const QString chosen = QFileDialog::getExistingDirectory(parent_, qt(title), qt(start));
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

std::unique_ptr<QDialog> QtUserPrompts::build_trade_review_dialog(const TradeReviewContent& content, QWidget* parent) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(QStringLiteral("Trade Review"));
    dialog->resize(760, 560);
    auto* layout = new QVBoxLayout(dialog.get());
    if (content.screenshot_path.empty()) {
        layout->addWidget(new QLabel(QStringLiteral("No screenshot captured."), dialog.get()));
    } else {
        const QPixmap picture(qt(content.screenshot_path));
        if (!picture.isNull()) {
            auto* image = new QLabel(dialog.get());
            image->setObjectName(QStringLiteral("TradeReviewImage"));
            image->setPixmap(picture.scaled(720, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            image->setAlignment(Qt::AlignCenter);
            layout->addWidget(image);
        }
    }
    QStringList lines;
    for (const auto& line : content.detail_lines) lines << qt(line);
    auto* details = new QLabel(lines.join(QLatin1Char('\n')), dialog.get());
    details->setObjectName(QStringLiteral("TradeReviewDetails"));
    layout->addWidget(details);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog.get());
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

void QtUserPrompts::show_trade_review(const TradeReviewContent& content) {
    auto dialog = build_trade_review_dialog(content, parent_);
    dialog->exec();
}

}  // namespace tav::trading_ui
