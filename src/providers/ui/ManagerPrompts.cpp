// providers/ui/ManagerPrompts.cpp
#include "providers/ui/ManagerPrompts.hpp"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "core/Log.hpp"

namespace tav::providers::ui {

namespace {

//! Logs what the boxes of the window tell the user, then shows them.
class LoggingNotifier final : public Notifier {
public:
    explicit LoggingNotifier(std::shared_ptr<Notifier> shown) : shown_(std::move(shown)) {}

    void information(QWidget* parent, const QString& title, const QString& text) override {
        shown_->information(parent, title, text);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        log(spdlog::level::warn, title, text);
        shown_->warning(parent, title, text);
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override {
        log(spdlog::level::err, title, text);
        shown_->critical(parent, title, text);
    }
    bool question_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        return shown_->question_yes_no(parent, title, text);
    }
    QString choose_action(QWidget* parent, const ActionMessage& message) override {
        if (message.kind != ActionMessage::Kind::INFORMATION) {
            const QString text = message.informative_text.isEmpty()
                                     ? message.text
                                     : message.text + QLatin1Char(' ') + message.informative_text;
            log(message.kind == ActionMessage::Kind::WARNING ? spdlog::level::warn : spdlog::level::err,
                message.title, text);
        }
        return shown_->choose_action(parent, message);
    }

private:
    static void log(spdlog::level::level_enum level, const QString& title, const QString& text) {
        static const auto logger = core::get_logger("ovt.historical_data_manager.messages");
        // One line per box: its breaks become blanks.
        logger->log(level, "{}", (title + QStringLiteral(": ") + text).simplified().toStdString());
    }

    std::shared_ptr<Notifier> shown_;
};

}  // namespace

std::shared_ptr<Notifier> logging_notifier(std::shared_ptr<Notifier> shown) {
    return std::make_shared<LoggingNotifier>(std::move(shown));
}

void QtNotifier::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtNotifier::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtNotifier::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

bool QtNotifier::question_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QString Notifier::choose_action(QWidget* parent, const ActionMessage& message) {
    QString text = message.text;
    if (!message.informative_text.isEmpty()) {
        text += QStringLiteral("\n\n") + message.informative_text;
    }
    switch (message.kind) {
        case ActionMessage::Kind::INFORMATION: information(parent, message.title, text); break;
        case ActionMessage::Kind::WARNING: warning(parent, message.title, text); break;
        case ActionMessage::Kind::CRITICAL: critical(parent, message.title, text); break;
    }
    return {};
}

QString QtNotifier::choose_action(QWidget* parent, const ActionMessage& message) {
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    switch (message.kind) {
        case ActionMessage::Kind::INFORMATION: box->setIcon(QMessageBox::Information); break;
        case ActionMessage::Kind::WARNING: box->setIcon(QMessageBox::Warning); break;
        case ActionMessage::Kind::CRITICAL: box->setIcon(QMessageBox::Critical); break;
    }
    box->setWindowTitle(message.title);
    box->setText(message.text);
    box->setInformativeText(message.informative_text);
    for (const QString& action : message.actions) {
        box->addButton(action, QMessageBox::ActionRole);
    }
    box->addButton(message.cancel_button ? QMessageBox::Cancel : QMessageBox::Ok);
    box->exec();
    if (!box) {
        return {};
    }
    QString chosen;
    if (auto* clicked = qobject_cast<QPushButton*>(box->clickedButton());
        clicked != nullptr && box->buttonRole(clicked) == QMessageBox::ActionRole) {
        chosen = clicked->text();
    }
    delete box.data();
    return chosen;
}

std::optional<QString> DialogDriver::item_input(QWidget*, const QString&, const QString&, const QStringList&) {
    return std::nullopt;
}

QString DialogDriver::open_file(QWidget*, const QString&, const QString&, const QString&) { return {}; }

QString DialogDriver::existing_folder(QWidget*, const QString&, const QString&) { return {}; }

std::optional<QString> QtDialogDriver::text_input(QWidget* parent, const QString& title, const QString& prompt) {
    bool accepted = false;
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return text;
}

int QtDialogDriver::run_dialog(QDialog& dialog) { return dialog.exec(); }

std::optional<QString> QtDialogDriver::item_input(QWidget* parent, const QString& title, const QString& prompt,
                                                  const QStringList& items) {
    bool accepted = false;
    const QString item = QInputDialog::getItem(parent, title, prompt, items, 0, false, &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return item;
}

QString QtDialogDriver::open_file(QWidget* parent, const QString& title, const QString& directory,
                                  const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

QString QtDialogDriver::existing_folder(QWidget* parent, const QString& title, const QString& directory) {
    return QFileDialog::getExistingDirectory(parent, title, directory);
}

}  // namespace tav::providers::ui
