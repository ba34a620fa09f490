// The least a Qt Widgets program does before the user sees it: start, show
// one window, paint it, end. The editor's start is measured against it.

#include <QApplication>
#include <QLabel>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello"));
    label.resize(800, 600);
    label.show();
    QApplication::processEvents();
    label.repaint();
    std::_Exit(label.isVisible() ? 0 : 1); // shown: what comes after is not start-up
}
