#pragma once

#include <QApplication>
#include <QDir>
#include <QString>

// The folder a documentation picture program saves into: its first argument, or the
// current folder; made when missing. The application gets the program's name first, as
// window titles show it.
inline QString screenshotFolder(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Ardelon"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    return out;
}
