// The least a Qt Widgets window can do: the yardstick korvel-startup-time measures
// Korvel's start-up against. Built with the same compiler, flags and Qt as korvel,
// it shows a window of the main window's size with one label and waits.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(430, 271);
    QLabel label(QStringLiteral("開始"), &window);
    label.move(8, 8);
    window.show();
    return app.exec();
}
