// Starts the editor's window as the desktop program does, opens the save
// named on the command line into it and ends as soon as its tree is shown.
// Timed as a whole process against the Qt Widgets hello-world.
//
// Usage: editor-start SAVE INI

#include "window/MainFrm.h"

#include <QApplication>
#include <QFile>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SAVE INI\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    velmoria::TFormMain window(QString::fromLocal8Bit(argv[2]));
    window.show();
    window.OpenFile(QFile::decodeName(argv[1]));
    QApplication::processEvents();
    auto* tree = window.findChild<QTreeView*>(QStringLiteral("tree"));
    if (tree == nullptr || window.TreeModel()->rowCount() == 0) {
        std::fprintf(stderr, "the save did not open into the tree\n");
        std::_Exit(1);
    }
    tree->viewport()->repaint();
    std::_Exit(0); // shown: what comes after is not start-up
}
