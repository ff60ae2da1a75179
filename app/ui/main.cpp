// quillsend: the desktop program.

#include <QApplication>
#include <QMessageBox>

#include "app/ui/MainWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillsend"));
    QApplication::setApplicationVersion(QStringLiteral(QS_VERSION));
    qs::app::ui::MainWindow window;
    window.show();
    return QApplication::exec();
}
