// The benchmark's yardstick: the least a Qt Widgets program does to show a window of the
// monitor's size with one line of text. Its start-up time, memory and idle wake-ups are
// what the monitor's are set against.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("minimal");
    window.setFixedSize(495, 165); // the monitor's client area
    QLabel label("Ping", &window);
    label.move(16, 24);
    window.show();
    return application.exec();
}
