#include "common/ui/FormStorage.h"

#include "common/Settings.h"
#include "common/ui/QtPrompter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace ardelon {

namespace {

// Windows' show commands, which the file has always used for the window state.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// The Qt property names a stored property may go by, in order of preference.
QStringList qtPropertyNames(const QString& property) {
    QStringList names;
    if (property == QLatin1String("ItemIndex") || property == QLatin1String("TabIndex"))
        names << QStringLiteral("currentIndex");
    if (!property.isEmpty())
        names << property.left(1).toLower() + property.mid(1);
    return names;
}

FormStorage::Kind kindOf(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Bool:
        return FormStorage::Kind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FormStorage::Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FormStorage::Kind::Float;
    default:
        return FormStorage::Kind::Text;
    }
}

// Before a splitter is laid out for the first time its sizes are only wishes; the wish
// is kept on the pane, so a window restored and saved without being shown in between
// writes back what it read.
constexpr const char* kPendingWidth = "ardelonPendingWidth";

// A pane of a splitter has no width of its own: the splitter hands out the sizes.
int splitterWidth(QSplitter* splitter, QWidget* pane) {
    QVariant pending = pane->property(kPendingWidth);
    if (pending.isValid()) {
        if (!splitter->isVisible())
            return pending.toInt();
        pane->setProperty(kPendingWidth, QVariant());
    }
    int i = splitter->indexOf(pane);
    QList<int> sizes = splitter->sizes();
    return i >= 0 && i < sizes.size() ? sizes[i] : pane->width();
}

void setSplitterWidth(QSplitter* splitter, QWidget* pane, int width) {
    int i = splitter->indexOf(pane);
    QList<int> sizes = splitter->sizes();
    if (i < 0 || i >= sizes.size() || width < 0)
        return;
    pane->setProperty(kPendingWidth, splitter->isVisible() ? QVariant() : QVariant(width));
    int total = 0;
    for (int s : sizes)
        total += s;
    // Before the first layout the splitter reports nothing useful; its own width is the
    // best guess of what there is to share.
    if (total <= 0)
        total = std::max(splitter->width(), width + 1);
    int rest = std::max(0, total - width);
    int others = static_cast<int>(sizes.size()) - 1;
    for (int k = 0; k < sizes.size(); ++k)
        sizes[k] = k == i ? width : (others > 0 ? rest / others : 0);
    splitter->setSizes(sizes);
}

} // namespace

FormStorage::FormStorage(QWidget* window, Settings& settings, const QString& section, Placement placement,
                         Prompter* prompter)
    : QObject(window), m_window(window), m_settings(settings), m_section(section), m_placement(placement),
      m_prompter(prompter) {
    setObjectName(QStringLiteral("FormStorage"));
    window->installEventFilter(this);
}

FormStorage::~FormStorage() = default;

FormStorage& FormStorage::add(const QString& storedProperty, Kind kind) {
    m_items.push_back({storedProperty, kind, {}, {}});
    return *this;
}

FormStorage& FormStorage::add(std::initializer_list<QString> storedProperties) {
    for (const QString& p : storedProperties)
        add(p);
    return *this;
}

FormStorage& FormStorage::addCustom(const QString& storedProperty, Kind kind, Getter getter, Setter setter) {
    m_items.push_back(
        {storedProperty, kind == Kind::Auto ? Kind::Text : kind, std::move(getter), std::move(setter)});
    return *this;
}

std::string FormStorage::keyPath(const QString& storedProperty) const {
    QString key = storedProperty;
    key.replace(QLatin1Char('.'), QLatin1Char('_'));
    return ss(m_section + QLatin1Char('\\') + key);
}

QObject* FormStorage::component(const QString& name) const {
    if (!m_window)
        return nullptr;
    if (m_window->objectName() == name)
        return m_window;
    return m_window->findChild<QObject*>(name);
}

bool FormStorage::resolve(const Item& item, Getter& getter, Setter& setter, Kind& kind) const {
    kind = item.kind;
    if (item.getter) {
        getter = item.getter;
        setter = item.setter;
        return true;
    }
    int dot = static_cast<int>(item.name.lastIndexOf(QLatin1Char('.')));
    if (dot <= 0) {
        qWarning("FormStorage: '%s' is not of the form Component.Property", qPrintable(item.name));
        return false;
    }
    QPointer<QObject> obj = component(item.name.left(dot));
    QString property = item.name.mid(dot + 1);
    if (!obj) {
        qWarning("FormStorage: no component '%s' in '%s'", qPrintable(item.name.left(dot)),
                 qPrintable(m_section));
        return false;
    }
    if (property == QLatin1String("Width")) {
        QPointer<QWidget> w = qobject_cast<QWidget*>(obj);
        if (!w)
            return false;
        if (kind == Kind::Auto)
            kind = Kind::Integer;
        getter = [w]() -> QVariant {
            if (!w)
                return {};
            if (auto* sp = qobject_cast<QSplitter*>(w->parentWidget()))
                return splitterWidth(sp, w);
            return w->width();
        };
        setter = [w](const QVariant& v) {
            if (!w)
                return;
            if (auto* sp = qobject_cast<QSplitter*>(w->parentWidget()))
                setSplitterWidth(sp, w, v.toInt());
            else
                w->resize(v.toInt(), w->height());
        };
        return true;
    }
    int index = -1;
    for (const QString& name : qtPropertyNames(property)) {
        index = obj->metaObject()->indexOfProperty(name.toLatin1().constData());
        if (index >= 0)
            break;
    }
    if (index < 0) {
        qWarning("FormStorage: '%s' has no property for '%s'", qPrintable(obj->objectName()),
                 qPrintable(property));
        return false;
    }
    QMetaProperty mp = obj->metaObject()->property(index);
    if (kind == Kind::Auto)
        kind = kindOf(mp.metaType());
    getter = [obj, mp]() -> QVariant { return obj ? mp.read(obj) : QVariant(); };
    setter = [obj, mp](const QVariant& v) {
        if (!obj)
            return;
        QVariant converted = v;
        if (converted.metaType() != mp.metaType())
            converted.convert(mp.metaType());
        mp.write(obj, converted);
    };
    return true;
}

void FormStorage::report(const QString& text) {
    if (m_prompter) {
        m_prompter->error(ss(text));
        return;
    }
    QtPrompter fallback(m_window);
    fallback.error(ss(text));
}

void FormStorage::restore() {
    m_restored = true;
    m_saved = false;
    m_restoredFloats.clear();
    QStringList errors;
    for (const Item& item : m_items) {
        Getter get;
        Setter set;
        Kind kind;
        if (!resolve(item, get, set, kind) || !set)
            continue;
        std::string key = keyPath(item.name);
        if (!m_settings.has(key))
            continue;
        try {
            QVariant current = get ? get() : QVariant();
            switch (kind) {
            case Kind::Integer:
                set(QVariant(static_cast<qlonglong>(m_settings.readInteger(key, current.toLongLong()))));
                break;
            case Kind::Boolean:
                set(QVariant(m_settings.readBool(key, current.toBool())));
                break;
            case Kind::Float: {
                auto stored = decodeFloat80(m_settings.readString(key));
                set(QVariant(static_cast<double>(stored.value_or(current.toDouble()))));
                // A spin edit shows the value rounded to its decimals; what it shows now
                // is what the user would have to change for the stored value to change.
                if (stored && get)
                    m_restoredFloats[item.name] = {*stored, get().toDouble()};
                break;
            }
            case Kind::Text:
            case Kind::Auto:
                set(QVariant(qs(m_settings.readString(key, ss(current.toString())))));
                break;
            }
        } catch (const std::exception& e) {
            // One bad value must not keep the others from being restored.
            errors << QString::fromStdString(e.what());
        }
    }
    try {
        restorePlacement();
    } catch (const std::exception& e) {
        errors << QString::fromStdString(e.what());
    }
    if (!errors.isEmpty())
        report(errors.join(QLatin1Char('\n')));
}

void FormStorage::save() {
    m_saved = true;
    try {
        for (const Item& item : m_items) {
            Getter get;
            Setter set;
            Kind kind;
            if (!resolve(item, get, set, kind) || !get)
                continue;
            QVariant v = get();
            if (!v.isValid())
                continue;
            std::string key = keyPath(item.name);
            switch (kind) {
            case Kind::Integer:
                m_settings.writeInteger(key, v.toLongLong());
                break;
            case Kind::Boolean:
                m_settings.writeBool(key, v.toBool());
                break;
            case Kind::Float: {
                // A value the user left alone is written back with every bit it had, not
                // as the control's rounded copy of it.
                auto restored = m_restoredFloats.find(item.name);
                if (restored != m_restoredFloats.end() && restored->second.shown == v.toDouble())
                    m_settings.writeFloat(key, restored->second.stored);
                else
                    m_settings.writeFloat(key, static_cast<long double>(v.toDouble()));
                break;
            }
            case Kind::Text:
            case Kind::Auto:
                m_settings.writeString(key, ss(v.toString()));
                break;
            }
        }
        savePlacement();
    } catch (const std::exception& e) {
        // A settings file that cannot be written (read-only folder, full disk) must not
        // take the closing window down with it.
        report(QString::fromStdString(e.what()));
    }
}

QString FormStorage::normPosText(const QRect& g) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(g.left())
        .arg(g.top())
        .arg(g.left() + g.width())
        .arg(g.top() + g.height());
}

bool FormStorage::parseNormPos(const QString& text, QRect& geometry) {
    QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (v[2] <= v[0] || v[3] <= v[1])
        return false;
    geometry = QRect(QPoint(v[0], v[1]), QSize(v[2] - v[0], v[3] - v[1]));
    return true;
}

void FormStorage::restorePlacement() {
    if (!m_window || m_placement == NoPlacement)
        return;
    QRect g;
    if ((m_placement & (Size | Position)) &&
        parseNormPos(qs(m_settings.readString(ss(m_section + QStringLiteral("\\NormPos")))), g)) {
        QScreen* screen = QGuiApplication::screenAt(g.center());
        if (!screen)
            screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        QRect avail = screen ? screen->availableGeometry() : QRect();
        if (m_placement & Size) {
            if (avail.isValid()) {
                // A layout that wants more room than the screen has (large fonts, a scale
                // factor) would push the window past the screen's edge: the window may then
                // be smaller than its layout asks, the controls share what there is.
                const QSize wanted = m_window->minimumSizeHint();
                if (wanted.width() > avail.width() || wanted.height() > avail.height())
                    m_window->setMinimumSize(wanted.boundedTo(avail.size()).expandedTo(m_window->minimumSize().boundedTo(avail.size())));
            }
            QSize s = g.size().expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize());
            if (avail.isValid())
                s = s.boundedTo(avail.size());
            m_window->resize(s);
        }
        // A position on a screen that is gone (an unplugged monitor) would put the window
        // out of reach; the designed position is better then. On the screen, the window is
        // kept whole inside its available area.
        if ((m_placement & Position) && QGuiApplication::screenAt(g.topLeft() + QPoint(20, 20))) {
            QPoint at = g.topLeft();
            if (avail.isValid()) {
                at.setX(std::max(avail.left(), std::min(at.x(), avail.left() + avail.width() - m_window->width())));
                at.setY(std::max(avail.top(), std::min(at.y(), avail.top() + avail.height() - m_window->height())));
            }
            m_window->move(at);
        }
    }
    if (m_placement & State) {
        std::string key = ss(m_section + QStringLiteral("\\ShowCmd"));
        if (m_settings.has(key) && m_settings.readInteger(key, kShowNormal) == kShowMaximized)
            m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    }
}

void FormStorage::savePlacement() {
    if (!m_window || m_placement == NoPlacement)
        return;
    if (m_placement & (Size | Position)) {
        QRect g = (m_window->isMaximized() || m_window->isMinimized()) && m_window->normalGeometry().isValid()
                      ? m_window->normalGeometry()
                      : QRect(m_window->pos(), m_window->size());
        m_settings.writeString(ss(m_section + QStringLiteral("\\NormPos")), ss(normPosText(g)));
    }
    if (m_placement & State) {
        int cmd = m_window->isMaximized()   ? kShowMaximized
                  : m_window->isMinimized() ? kShowMinimized
                                            : kShowNormal;
        m_settings.writeInteger(ss(m_section + QStringLiteral("\\ShowCmd")), cmd);
    }
}

bool FormStorage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            if (!m_restored)
                restore();
            m_saved = false;
        } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
            // Covers close(), accept()/reject() and a window destroyed while shown (Qt hides
            // it before deleting its children, so every control is still there).
            if (m_restored && !m_saved)
                save();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ardelon
