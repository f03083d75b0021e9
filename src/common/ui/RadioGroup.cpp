#include "common/ui/RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace ardelon {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), m_buttons(new QButtonGroup(this)) {
    auto* grid = new QGridLayout(this);
    columns = std::max(1, columns);
    int rows = std::max(1, static_cast<int>((items.size() + columns - 1) / columns));
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        m_buttons->addButton(b, i);
        // Filled column by column, as the classic radio group does.
        grid->addWidget(b, i % rows, i / rows);
    }
    // Tests and stored settings find the buttons by name.
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        for (QAbstractButton* b : m_buttons->buttons())
            b->setObjectName(name + QLatin1Char('_') + QString::number(m_buttons->id(b)));
    });
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            emit itemIndexChanged(id);
    });
    connect(m_buttons, &QButtonGroup::idClicked, this, &RadioGroup::itemClicked);
}

int RadioGroup::itemIndex() const {
    return m_buttons->checkedId();
}

int RadioGroup::count() const {
    return static_cast<int>(m_buttons->buttons().size());
}

void RadioGroup::setItemIndex(int index) {
    if (QAbstractButton* b = m_buttons->button(index)) {
        b->setChecked(true);
        return;
    }
    // No entry chosen: an exclusive group cannot uncheck its last button by itself.
    if (QAbstractButton* checked = m_buttons->checkedButton()) {
        m_buttons->setExclusive(false);
        checked->setChecked(false);
        m_buttons->setExclusive(true);
        emit itemIndexChanged(-1);
    }
}

} // namespace ardelon
