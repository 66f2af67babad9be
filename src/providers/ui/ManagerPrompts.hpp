// providers/ui/ManagerPrompts.hpp
//
// Every message box, question, text input and nested modal dialog of the
// Historical Data Manager window goes through these two ports: production
// runs Qt's modal boxes, tests script the answers. Each of them runs a nested
// event loop, so callers re-check their window afterwards.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace tav::providers::ui {

//! A box whose follow-up actions the user chooses between.
struct ActionMessage {
    enum class Kind { INFORMATION, WARNING, CRITICAL };
    Kind kind = Kind::INFORMATION;
    QString title;
    QString text;
    QString informative_text;
    //! The action buttons, in order.
    QStringList actions;
    //! Closed by Cancel rather than OK.
    bool cancel_button = false;
};

//! The window's message boxes.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    //! Yes and No with No the default; true only for Yes.
    virtual bool question_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    //! The chosen action's text; empty for OK or Cancel. By default the box
    //! is shown through the plain boxes above and no action is chosen.
    virtual QString choose_action(QWidget* parent, const ActionMessage& message);
};

//! `shown` with every warning and error it shows also written to the process
//! log (and so to Logs/tavrello.log) as one line: "{title}: {text} {informative text}".
[[nodiscard]] std::shared_ptr<Notifier> logging_notifier(std::shared_ptr<Notifier> shown);

//! The window's inputs and nested dialogs.
class DialogDriver {
public:
    virtual ~DialogDriver() = default;
    //! A one-line text; nothing when cancelled.
    virtual std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& prompt) = 0;
    //! Runs `dialog` modally and returns its result code.
    virtual int run_dialog(QDialog& dialog) = 0;
    //! One of `items` (the first preselected, not editable); nothing when
    //! cancelled. The defaults of the three choices choose nothing.
    virtual std::optional<QString> item_input(QWidget* parent, const QString& title, const QString& prompt,
                                              const QStringList& items);
    //! An existing file; empty when none was chosen.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& directory,
                              const QString& filter);
    //! An existing folder; empty when none was chosen.
    virtual QString existing_folder(QWidget* parent, const QString& title, const QString& directory);
};

class QtNotifier final : public Notifier {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    bool question_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    QString choose_action(QWidget* parent, const ActionMessage& message) override;
};

class QtDialogDriver final : public DialogDriver {
public:
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& prompt) override;
    int run_dialog(QDialog& dialog) override;
    std::optional<QString> item_input(QWidget* parent, const QString& title, const QString& prompt,
                                      const QStringList& items) override;
    QString open_file(QWidget* parent, const QString& title, const QString& directory,
                      const QString& filter) override;
    QString existing_folder(QWidget* parent, const QString& title, const QString& directory) override;
};

}  // namespace tav::providers::ui
