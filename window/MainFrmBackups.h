#pragma once
// The main window's way to the open save's backups: a small text button
// between the level chooser and the task list, right-aligned with the task
// list, in a gap the designed controls leave, so none of them moves.

class QToolButton;
class QWidget;

namespace velmoria {

QToolButton* MakeBackupsButton(QWidget* panel);
// Its place for the task list's place now (the panel grows with the window).
void PlaceBackupsButton(QToolButton* button, const QWidget* tasks);

} // namespace velmoria
