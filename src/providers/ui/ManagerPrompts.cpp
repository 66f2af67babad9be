// providers/ui/ManagerPrompts.cpp
#include "providers/ui/ManagerPrompts.hpp"

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tav::providers::ui {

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

std::optional<QString> QtDialogDriver::text_input(QWidget* parent, const QString& title, const QString& prompt) {
    bool accepted = false;
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return text;
}

int QtDialogDriver::run_dialog(QDialog& dialog) { return dialog.exec(); }

}  // namespace tav::providers::ui
