#pragma once

#include "common/Error.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QWidget>

#include <string>
#include <type_traits>

namespace ardelon {

// The control a controller drives, found by objectName in the window it was given. A
// missing one is a fault of that window's design and is reported as "<where> has no
// control <name>." rather than left to crash later.
template <class T> T* requiredChild(QWidget* window, const char* name, const char* where) {
    const QString n = QString::fromLatin1(name);
    // A submenu's own action shares the submenu's name; a plain item is what is meant.
    if constexpr (std::is_same_v<T, QAction>) {
        for (QAction* a : window->findChildren<QAction*>(n))
            if (!a->menu())
                return a;
    } else if (T* found = window->findChild<T*>(n)) {
        return found;
    }
    throw Error(std::string(where) + " has no control " + name + ".");
}

} // namespace ardelon
