#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace ardelon {

// A titled group of radio buttons laid out in columns, with the chosen entry as an
// index (-1 for none), like the classic radio group. Buttons are named "<group>_<i>".
class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex NOTIFY itemIndexChanged)
public:
    RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);

    int itemIndex() const;
    // An index outside the items clears the choice.
    void setItemIndex(int index);
    int count() const;

signals:
    void itemIndexChanged(int index);
    // Only when the person clicks an entry, not when the index is set.
    void itemClicked(int index);

private:
    QButtonGroup* m_buttons;
};

} // namespace ardelon
