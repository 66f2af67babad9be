// setup/ui/LocalDataPage.hpp
//
// The small page of the local CSV controls: the caption "LOCAL DATA" above
// the "Load Local Data" button and the file label, which takes the spare
// width. The setup window owns the controls and hands them in.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tav::setup_ui {

class LocalDataPage : public QWidget {
    Q_OBJECT
public:
    LocalDataPage(QPushButton& browse_button, QLabel& file_label, QWidget* parent = nullptr);
};

}  // namespace tav::setup_ui
