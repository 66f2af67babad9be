// providers/ui/ImportWindowTestSupport.hpp
//
// Test support for the Imports tab: settings that keep nothing, and a
// notifier that records every box and answers questions and action boxes
// from queues (No and no action once they run dry).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <vector>

#include "providers/ui/ManagerPrompts.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::providers::ui::testing {

class NoImportSettings final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString&) const override { return {}; }
    void set_value(const QString&, const QVariant&) override {}
    void clear() override {}
    void sync() override {}
};

//! Records every box as "title: text"; action boxes are kept whole too.
class ImportNotifier final : public Notifier {
public:
    void information(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override { add(title, text); }
    bool question_yes_no(QWidget*, const QString& title, const QString& text) override {
        add(title, text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString choose_action(QWidget*, const ActionMessage& message) override {
        add(message.title, message.text);
        actions.push_back(message);
        if (choices.empty()) return {};
        const QString choice = choices.front();
        choices.pop_front();
        return choice;
    }
    void add(const QString& title, const QString& text) { boxes.push_back(title + ": " + text); }
    QStringList boxes;
    std::vector<ActionMessage> actions;
    std::deque<QString> choices;
    std::deque<bool> answers;
};

}  // namespace tav::providers::ui::testing
