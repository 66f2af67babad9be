// app/ShellNewsManager.hpp
//
// Opens the News Manager from the setup window's "Manage News..." button: a
// modal dialog over the workspace's news folder, from which the next
// simulation with news enabled loads news.doza. Nothing is read back.
#pragma once

#include <filesystem>

class QWidget;

namespace tav::app {

//! Runs the News Manager modally over the default news location of the
//! application root `project_root`.
void open_news_manager_dialog(QWidget* parent, const std::filesystem::path& project_root);

}  // namespace tav::app
