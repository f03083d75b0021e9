#pragma once

#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

// Runs a script in the view's page and waits up to `timeoutMs` for its value, as text;
// "<no answer>" when none came. The answer lands in shared state: the page can be busy
// for seconds, and a late answer must not write into a wait that has given up.
inline QString pageText(QWebEngineView* view, const QString& script, int timeoutMs = 10000) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    if (!QTest::qWaitFor([answer] { return answer->has_value(); }, timeoutMs))
        return QStringLiteral("<no answer>");
    return (*answer)->toString();
}
