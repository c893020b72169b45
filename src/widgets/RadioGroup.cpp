/*
 * Keeps a group box of radio buttons in step with a QButtonGroup that gives each button its item
 * position as id. Changes made from code go through applyIndex with m_updating set, so
 * onButtonToggled ignores them and the setter emits itemIndexChanged once itself. A click reaches
 * onButtonToggled, which records the new index and emits it. setItems rebuilds every button and
 * leaves nothing selected.
 */
#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace varnex {

// Delegates with an empty title.
RadioGroup::RadioGroup(QWidget* parent) : RadioGroup(QString(), parent) {}

RadioGroup::RadioGroup(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), m_group(new QButtonGroup(this)) {
    // The layout installs itself on this box; setItems reaches it later through layout().
    new QVBoxLayout(this);
    // idToggled fires for each button whose state changes, so one switch of the selection gives an
    // unchecked and a checked toggle.
    connect(m_group, &QButtonGroup::idToggled, this, &RadioGroup::onButtonToggled);
}

void RadioGroup::setItems(const QStringList& items) {
    // The old index decides whether clearing the selection needs a signal.
    const int old = m_index;
    // While set, onButtonToggled ignores any toggle the rebuild causes.
    m_updating = true;
    for (QRadioButton* b : m_buttons) {
        m_group->removeButton(b);
        delete b;
    }
    m_buttons.clear();
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        // The id is the item position, so the ids idToggled reports are item indices.
        m_group->addButton(b, i);
        layout()->addWidget(b);
        m_buttons.push_back(b);
    }
    m_index = -1;
    m_updating = false;
    // For example, old index 1 gives one signal with -1, and old index -1 gives none.
    if (old != -1) emit itemIndexChanged(-1);
}

void RadioGroup::setItemIndex(int index) {
    // For example, index 5 with two items becomes -1 and clears the selection.
    if (index < 0 || index >= m_buttons.size()) index = -1;
    // Setting the current index again does nothing and emits nothing.
    if (index == m_index) return;
    applyIndex(index);
    m_index = index;
    emit itemIndexChanged(index);
}

void RadioGroup::applyIndex(int index) {
    m_updating = true;
    if (index < 0) {
        // An exclusive group refuses to uncheck its last checked button.
        m_group->setExclusive(false);
        for (QRadioButton* b : m_buttons) b->setChecked(false);
        m_group->setExclusive(true);
    } else {
        m_buttons[index]->setChecked(true);
    }
    m_updating = false;
}

void RadioGroup::onButtonToggled(int id, bool checked) {
    // Skips toggles from code, the unchecked half of a switch, and a button that is already the
    // current index.
    if (m_updating || !checked || id == m_index) return;
    m_index = id;
    emit itemIndexChanged(id);
}

}  // namespace varnex
