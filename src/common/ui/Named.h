#pragma once

#include <QObject>
#include <QString>

namespace ardelon {

// The widget, object or action with its objectName set: controllers, tests and stored
// settings find controls by these names, so every window names them as it builds them.
template <class W> W* named(W* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace ardelon
