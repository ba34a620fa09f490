/*
 * Control looks a widget up by object name and type, and ends the whole run through qFatal when
 * none matches, so a renamed control fails at once rather than as a null pointer later.
 * FormControls resolves all thirteen names once in its constructor and keeps raw pointers it does
 * not own, which hold only while the window they came from lives.
 */
#pragma once
// The editor window's controls, found by their object names as a test or a
// benchmark needs them; the window itself keeps them private.

#include "window/ActivityLog.h"
#include "window/DropDownComboBox.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>
#include <QtGlobal>

namespace velmoria::testing {

template <class T> T* Control(const QWidget& form, const char* name) {
    // findChild searches every descendant and must also match T, so a control of the right name
    // but another class counts as missing.
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) {
        qFatal("the window has no control named %s", name);
    }
    return control;
}

struct FormControls {
    explicit FormControls(const QWidget& form)
        : tree(Control<QTreeView>(form, "tree")),
          pnlContainer(Control<QFrame>(form, "pnlContainer")),
          EditDataLabel(Control<QLabel>(form, "EditDataLabel")),
          EditData(Control<QLineEdit>(form, "EditData")),
          EditFileNameLabel(Control<QLabel>(form, "EditFileNameLabel")),
          EditFileName(Control<QLineEdit>(form, "EditFileName")),
          LabelLevel(Control<QLabel>(form, "LabelLevel")),
          ComboBoxLevel(Control<DropDownComboBox>(form, "ComboBoxLevel")),
          LabelTasks(Control<QLabel>(form, "LabelTasks")),
          comboboxTasks(Control<DropDownComboBox>(form, "comboboxTasks")),
          btnOpen(Control<QToolButton>(form, "btnOpen")),
          btnSave(Control<QToolButton>(form, "btnSave")),
          MemoLog(Control<ActivityLog>(form, "MemoLog")) {}

    QTreeView* tree;
    QFrame* pnlContainer;
    QLabel* EditDataLabel;
    QLineEdit* EditData;
    QLabel* EditFileNameLabel;
    QLineEdit* EditFileName;
    QLabel* LabelLevel;
    DropDownComboBox* ComboBoxLevel;
    QLabel* LabelTasks;
    DropDownComboBox* comboboxTasks;
    QToolButton* btnOpen;
    QToolButton* btnSave;
    ActivityLog* MemoLog;
};

} // namespace velmoria::testing
