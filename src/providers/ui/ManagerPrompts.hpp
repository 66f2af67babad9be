// providers/ui/ManagerPrompts.hpp
//
// Every message box, question, text input and nested modal dialog of the
// Historical Data Manager window goes through these two ports: production
// runs Qt's modal boxes, tests script the answers. Each of them runs a nested
// event loop, so callers re-check their window afterwards.
#pragma once

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace tav::providers::ui {

//! The window's message boxes.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    //! Yes and No with No the default; true only for Yes.
    virtual bool question_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
};

//! The window's inputs and nested dialogs.
class DialogDriver {
public:
    virtual ~DialogDriver() = default;
    //! A one-line text; nothing when cancelled.
    virtual std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& prompt) = 0;
    //! Runs `dialog` modally and returns its result code.
    virtual int run_dialog(QDialog& dialog) = 0;
};

class QtNotifier final : public Notifier {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    bool question_yes_no(QWidget* parent, const QString& title, const QString& text) override;
};

class QtDialogDriver final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& prompt) override;
    int run_dialog(QDialog& dialog) override;
};

}  // namespace tav::providers::ui
