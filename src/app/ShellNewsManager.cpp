#include "app/ShellNewsManager.hpp"

#include "news/ui/NewsManagerDialog.hpp"

namespace tav::app {

void open_news_manager_dialog(QWidget* parent, const std::filesystem::path& project_root) {
    news::NewsManagerDialog dialog(parent, project_root / std::filesystem::path(news::DEFAULT_NEWS_LOCATION), nullptr,
                                   news::news_manager_settings_file(project_root));
    dialog.exec();
}

}  // namespace tav::app
