#pragma once

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace ardelon {

class Prompter;
class Settings;

// Keeps a window's chosen control properties and its placement in the settings file,
// under the window's own section. A stored property is named "Component.Property"
// ("TV.Width", "JvSpinEditZoom.Value") and lands under the key "Component_Property".
//
// Value formats follow the settings file: integers as decimal text, Booleans TRUE/FALSE,
// floating-point values (spin edits) as the 20 hex digits of an 80-bit extended number,
// texts as they are. A key that is absent leaves the control at its designed value.
//
// Typical use, in a dialog's constructor after its controls exist:
//
//     auto* storage = new FormStorage(this, settings, "PoiListDlg", FormStorage::SizeAndPosition, &prompter);
//     storage->add({"JvSpinEditZoom.Value", "FilenameEditPOI.FilterIndex"});
//
// The storage restores when the window is first shown and saves when it is hidden
// (closed, accepted, rejected) or destroyed while shown, whichever comes first; a window
// that is shown again saves again at its next close. restore() and save() may also be
// called directly, e.g. by a window that must restore before it is shown.
//
// Component names are objectNames of the window's descendants (or of the window itself).
// Property names map to Qt properties: ItemIndex and TabIndex -> currentIndex (or
// itemIndex/tabIndex when the component has no currentIndex), Width
// -> the widget's width (a splitter pane's size when the widget sits in a QSplitter),
// any other name -> the same name with a lower-case first letter (Text -> text,
// Checked -> checked, Value -> value, FilterIndex -> filterIndex). Anything else is a
// custom getter/setter pair (addCustom).
class FormStorage : public QObject {
    Q_OBJECT
public:
    enum PlacementFlag { NoPlacement = 0, State = 1, Size = 2, Position = 4 };
    Q_DECLARE_FLAGS(Placement, PlacementFlag)
    static constexpr PlacementFlag StateAndPosition = PlacementFlag(State | Position);
    static constexpr PlacementFlag SizeAndPosition = PlacementFlag(Size | Position);
    static constexpr PlacementFlag FullPlacement = PlacementFlag(State | Size | Position);

    // How a value is written. Auto takes it from the Qt property's type: bool -> Boolean,
    // integral -> Integer, double/float -> Float, anything else -> Text.
    enum class Kind { Auto, Integer, Boolean, Float, Text };
    using Getter = std::function<QVariant()>;
    using Setter = std::function<void(const QVariant&)>;

    // `section` is the INI section ("TMForm", "Preferences"). A value that cannot be read
    // (an integer that is no number) is reported through `prompter` naming the key, and
    // the other properties are still restored; without a prompter, a message box is used.
    FormStorage(QWidget* window, Settings& settings, const QString& section,
                Placement placement = FullPlacement, Prompter* prompter = nullptr);
    ~FormStorage() override;

    FormStorage& add(const QString& storedProperty, Kind kind = Kind::Auto);
    FormStorage& add(std::initializer_list<QString> storedProperties);
    FormStorage& addCustom(const QString& storedProperty, Kind kind, Getter getter, Setter setter);

    void restore();
    void save();
    bool isRestored() const { return m_restored; }
    // Saved since the last restore or show.
    bool isSaved() const { return m_saved; }
    // The values shown now are not to be kept: the next hide saves nothing (a dialog's
    // Cancel). A later show or save() keeps values again.
    void discardChanges() { m_saved = true; }

    const QString& section() const { return m_section; }
    // "Section\Component_Property", the path the settings store uses.
    std::string keyPath(const QString& storedProperty) const;

    // Placement values, exposed for tests and for windows with their own needs.
    static QString normPosText(const QRect& normalGeometry);
    static bool parseNormPos(const QString& text, QRect& geometry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QString name; // "TV.Width"
        Kind kind;
        Getter getter; // empty: resolved from the Qt property
        Setter setter;
    };
    QObject* component(const QString& name) const;
    bool resolve(const Item& item, Getter& getter, Setter& setter, Kind& kind) const;
    void restorePlacement();
    void savePlacement();
    void report(const QString& text);

    QPointer<QWidget> m_window;
    Settings& m_settings;
    QString m_section;
    Placement m_placement;
    Prompter* m_prompter;
    std::vector<Item> m_items;
    struct RestoredFloat {
        long double stored; // as read from the file
        double shown;       // as the control held it right after restoring
    };
    std::map<QString, RestoredFloat> m_restoredFloats;
    bool m_restored = false;
    bool m_saved = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FormStorage::Placement)

} // namespace ardelon
