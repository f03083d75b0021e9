#pragma once

#include <QString>

class QWidget;

namespace ardelon {

// One line in the status bar of the main window that holds `anyWidget` (a window
// without a status bar shows nothing): for normal states and results that need no
// answer, in place of a message box.
void showStatus(QWidget* anyWidget, const QString& text);
// The same with an "Open folder" button beside the line that opens `folder` in the
// desktop's file manager: where long work put its result.
void showResultStatus(QWidget* anyWidget, const QString& text, const QString& folder);

} // namespace ardelon
