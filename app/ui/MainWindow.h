#pragma once
// The main window: the machine tree, the queue and the results around the action run.

#include <QMainWindow>
#include <memory>

namespace Ui {
class MainWindow;
}

namespace qs::app::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

private:
    std::unique_ptr<Ui::MainWindow> ui_;
};

}  // namespace qs::app::ui
