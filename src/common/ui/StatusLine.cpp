/*
 * Finds the status bar of the main window that encloses a widget and shows a line there. For
 * results it adds an "Open folder" button to that bar, which is created once and found again by
 * its object name. The button keeps two properties: "line" is the message it belongs to and
 * "folder" is what it opens. A later message with other text hides the button, so the button never
 * sits beside a line that is not its own.
 */
#include "common/ui/StatusLine.h"

#include "common/ui/UiText.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

namespace ardelon {

namespace {

QStatusBar* statusBarOf(QWidget* anyWidget) {
    if (!anyWidget)
        return nullptr;
    // The nearest enclosing QMainWindow wins. Only its direct child is taken, so the status bar of
    // a main window nested deeper inside is never picked.
    for (QWidget* w = anyWidget; w; w = w->parentWidget())
        if (auto* main = qobject_cast<QMainWindow*>(w))
            return main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

QPushButton* openFolderButton(QStatusBar* bar) {
    // The lookup by name means a bar gets at most one such button, however many results are shown.
    auto* button = bar->findChild<QPushButton*>(QStringLiteral("StatusOpenFolder"));
    if (!button) {
        button = new QPushButton(trq("Open folder"), bar);
        button->setObjectName(QStringLiteral("StatusOpenFolder"));
        button->setFlat(true);
        button->hide();
        bar->addPermanentWidget(button);
        QObject::connect(button, &QPushButton::clicked, button, [button] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(button->property("folder").toString()));
        });
        // The button belongs to its line: another message takes it away.
        QObject::connect(bar, &QStatusBar::messageChanged, button, [button](const QString& text) {
            // Comparing with "line" keeps the button when the same text is shown again, and hides
            // it for any other message, including an empty one.
            if (text != button->property("line").toString())
                button->hide();
        });
    }
    return button;
}

} // namespace

void showStatus(QWidget* anyWidget, const QString& text) {
    if (QStatusBar* bar = statusBarOf(anyWidget))
        bar->showMessage(text);
}

void showResultStatus(QWidget* anyWidget, const QString& text, const QString& folder) {
    QStatusBar* bar = statusBarOf(anyWidget);
    if (!bar)
        return;
    QPushButton* button = openFolderButton(bar);
    button->setProperty("line", text);
    button->setProperty("folder", folder);
    bar->showMessage(text);
    // An empty folder still shows the line, but without the button.
    button->setVisible(!folder.isEmpty());
}

} // namespace ardelon
