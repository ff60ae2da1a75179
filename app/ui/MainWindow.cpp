#include "app/ui/MainWindow.h"

#include "ui_MainWindow.h"

namespace qs::app::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
}

MainWindow::~MainWindow() = default;

}  // namespace qs::app::ui
