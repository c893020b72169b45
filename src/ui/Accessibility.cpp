#include "ui/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTextEdit>

#include "lang/Texts.h"
#include "ui/PageKit.h"
#include "widgets/AccessibleEvents.h"

namespace varnex::access {
namespace {

// A field takes its name from the caption tied to it.
bool IsField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QProgressBar*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QAbstractItemView*>(widget);
}

bool HasCaption(const QWidget* field) {
    if (!field->accessibleName().isEmpty()) return true;
    const QWidget* parent = field->parentWidget();
    if (!parent) return false;
    for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == field) return true;
    return false;
}

// The first widget an item holds: the item's own, or its layout's first.
QWidget* FirstWidget(QLayoutItem* item) {
    if (!item) return nullptr;
    if (QWidget* widget = item->widget()) return widget;
    if (QLayout* inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            if (QWidget* widget = FirstWidget(inner->itemAt(i))) return widget;
    return nullptr;
}

void Tie(QLabel* caption, QWidget* field) {
    if (!caption || !field || caption->buddy() || !IsField(field) || HasCaption(field)) return;
    if (caption->text().trimmed().isEmpty()) return;
    if (qobject_cast<QAbstractItemView*>(field)) {
        // A list reads only a name of its own; it follows the caption's language.
        Compose(field, nullptr, {caption});
        return;
    }
    // A label's buddy must be its sibling, or the name is not found.
    if (caption->parentWidget() != field->parentWidget()) return;
    caption->setBuddy(field);
}

void TieInLayout(QLayout* layout) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 1, columns = 1;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            auto* caption = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
            if (caption)
                for (int c = column + columns; c < grid->columnCount(); ++c)
                    if (QLayoutItem* next = grid->itemAtPosition(row, c)) {
                        Tie(caption, FirstWidget(next));
                        break;
                    }
        }
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            if (label && field) Tie(qobject_cast<QLabel*>(label->widget()), FirstWidget(field));
        }
    } else if (qobject_cast<QBoxLayout*>(layout)) {
        QLabel* caption = nullptr;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->spacerItem()) continue;
            QWidget* widget = FirstWidget(item);
            if (caption) Tie(caption, widget);
            caption = item->widget() ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        }
    }
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout()) TieInLayout(inner);
}

// What a composed name is made of; a child of the control it names, so it
// goes with it.
class ComposedName : public QObject {
public:
    static constexpr const char* kObjectName = "varnexComposedName";

    ComposedName(QWidget* control, const char* pattern, std::initializer_list<QWidget*> parts)
        : QObject(control), control(control), pattern(pattern) {
        setObjectName(QLatin1String(kObjectName));
        for (QWidget* part : parts) this->parts.append(part);
        if (qobject_cast<QComboBox*>(control)) control->installEventFilter(this);
    }

    void Apply() const {
        QStringList captions;
        for (const QPointer<QWidget>& part : parts) captions << (part ? pagekit::CaptionText(part) : QString());
        QString name;
        if (pattern) {
            name = Text(pattern);
            for (const QString& caption : captions) name = name.arg(caption);
        } else {
            name = captions.join(QLatin1Char(' '));
        }
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            // On this desktop a drop-down list reads as its current item and
            // takes its name from the label tied to it: a caption of its own,
            // never shown, says what the list is.
            // It must be the list's sibling: it follows the list when placed.
            if (!list->parentWidget()) return;
            if (!m_caption) {
                m_caption = new QLabel;
                m_caption->setObjectName(list->objectName() + QStringLiteral("_caption"));
                m_caption->setTextFormat(Qt::PlainText);
                m_caption->setBuddy(list);
            }
            if (m_caption->parentWidget() != list->parentWidget()) {
                m_caption->setParent(list->parentWidget());
                m_caption->hide();
            }
            QLabel* caption = m_caption;
            if (caption->text() == name) return;
            caption->setText(name);
            ToldByToolkit(caption, QAccessible::NameChanged);
            return;
        }
        if (name == control->accessibleName()) return;
        control->setAccessibleName(name);
        ToldByToolkit(control, QAccessible::NameChanged);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control && event->type() == QEvent::ParentChange) Apply();
        return false;
    }

    QWidget* control;
    const char* pattern;
    QList<QPointer<QWidget>> parts;

private:
    mutable QPointer<QLabel> m_caption;
};

// The arrow keys of a grid of cells, and the one cell Tab stops at.
class ArrowGrid : public QObject {
public:
    ArrowGrid(const QList<QList<QWidget*>>& rows, QWidget* parent) : QObject(parent), m_rows(rows) {
        // A box without a caption shows its focus faintly: a frame around
        // the focused cell makes it plain.
        m_ring = new QFrame(parent);
        m_ring->setObjectName(QStringLiteral("varnexFocusRing"));
        m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_ring->setFocusPolicy(Qt::NoFocus);
        m_ring->setStyleSheet(QStringLiteral("QFrame { border: 2px solid palette(highlight); border-radius: 3px; }"));
        m_ring->hide();
        for (const auto& row : m_rows)
            for (QWidget* cell : row)
                if (cell) {
                    cell->setFocusPolicy(Qt::ClickFocus);
                    cell->installEventFilter(this);
                }
        MakeStop(Next(0, -1, 0, 1));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* cell = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::FocusIn:
                MakeStop(cell);
                // Beside the cell, wherever the layout has put it since.
                if (m_ring->parentWidget() != cell->parentWidget()) m_ring->setParent(cell->parentWidget());
                m_ring->setGeometry(cell->geometry().adjusted(-3, -3, 3, 3));
                m_ring->show();
                m_ring->raise();
                break;
            case QEvent::FocusOut: m_ring->hide(); break;
            case QEvent::Move:
            case QEvent::Resize:
                if (cell->hasFocus()) m_ring->setGeometry(cell->geometry().adjusted(-3, -3, 3, 3));
                break;
            case QEvent::Hide:
                if (cell->hasFocus()) m_ring->hide();
                // A search hid the stop: Tab must still find the grid.
                if (cell == m_stop) MakeStop(Next(0, -1, 0, 1));
                break;
            case QEvent::Show:
                if (!Reachable(m_stop)) MakeStop(Next(0, -1, 0, 1));
                break;
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->modifiers() & ~Qt::KeypadModifier) break;
                int dr = 0, dc = 0;
                switch (key->key()) {
                    case Qt::Key_Up: dr = -1; break;
                    case Qt::Key_Down: dr = 1; break;
                    case Qt::Key_Left: dc = cell->layoutDirection() == Qt::RightToLeft ? 1 : -1; break;
                    case Qt::Key_Right: dc = cell->layoutDirection() == Qt::RightToLeft ? -1 : 1; break;
                    default: return false;
                }
                const auto [r, c] = Find(cell);
                if (QWidget* next = dr ? Next(r, c, dr, 0, true) : Next(r, c, 0, dc))
                    next->setFocus(dr ? Qt::OtherFocusReason : (dc > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason));
                return true;  // at the edge the focus stays
            }
            default: break;
        }
        return false;
    }

private:
    static bool Reachable(const QWidget* cell) { return cell && !cell->isHidden() && cell->isEnabled(); }

    std::pair<int, int> Find(const QWidget* cell) const {
        for (int r = 0; r < m_rows.size(); ++r)
            if (const int c = int(m_rows[r].indexOf(cell)); c >= 0) return {r, c};
        return {0, 0};
    }

    // The next reachable cell from (r, c) in the direction; rows are read on
    // into the next (right from a row's last cell is the next row's first).
    // Up and down keep to the column, or the nearest cell of the row.
    QWidget* Next(int r, int c, int dr, int dc, bool byRow = false) const {
        if (byRow) {
            for (int row = r + dr; row >= 0 && row < m_rows.size(); row += dr) {
                const auto& cells = m_rows[row];
                for (int off = 0; off < cells.size(); ++off)
                    for (int col : {c - off, c + off})
                        if (col >= 0 && col < cells.size() && Reachable(cells[col])) return cells[col];
            }
            return nullptr;
        }
        int row = r, col = c;
        while (row >= 0 && row < m_rows.size()) {
            col += dc;
            if (col < 0) {
                if (--row < 0) break;
                col = int(m_rows[row].size());
                continue;
            }
            if (col >= m_rows[row].size()) {
                ++row;
                col = -1;
                continue;
            }
            if (Reachable(m_rows[row][col])) return m_rows[row][col];
        }
        return nullptr;
    }

    void MakeStop(QWidget* cell) {
        if (!cell || cell == m_stop) return;
        if (m_stop) m_stop->setFocusPolicy(Qt::ClickFocus);
        cell->setFocusPolicy(Qt::StrongFocus);
        m_stop = cell;
    }

    QList<QList<QWidget*>> m_rows;
    QPointer<QWidget> m_stop;
    QFrame* m_ring = nullptr;
};

}  // namespace

void MoveByArrows(const QList<QList<QWidget*>>& rows) {
    for (const auto& row : rows)
        for (QWidget* cell : row)
            if (cell) {
                new ArrowGrid(rows, cell->parentWidget());
                return;
            }
}

namespace {

// The letter after a single '&', or none.
QChar GivenMnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&') continue;
        if (text.at(i + 1) != u'&') return text.at(i + 1).toLower();
        ++i;  // "&&" is an ampersand shown
    }
    return {};
}

// A text marked here is remembered with the text it was made from, so that
// marking again starts from that and not from the marked one.
constexpr const char* kMarked = "varnexMarkedText";
constexpr const char* kUnmarked = "varnexUnmarkedText";

template <typename Item>
QString Unmarked(const Item* item) {
    const QString text = item->text();
    return text == item->property(kMarked).toString() ? item->property(kUnmarked).toString() : text;
}

template <typename Item>
void Mark(Item* item, QString& taken) {
    const QString plain = Unmarked(item);
    const QString marked = MarkMnemonic(plain, taken);
    item->setProperty(kUnmarked, plain);
    item->setProperty(kMarked, marked);
    if (marked != item->text()) item->setText(marked);
}

}  // namespace

QString MarkMnemonic(const QString& text, QString& taken) {
    if (const QChar given = GivenMnemonic(text); !given.isNull()) {
        taken += given;
        return text;
    }
    // Preference: 0 a Latin letter starting a word, 1 a Latin letter inside
    // one, 2 any other letter or digit starting a word, 3 inside one.
    qsizetype best = -1;
    int bestRank = 4;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isLetterOrNumber() || taken.contains(c.toLower()) || c == u'&') continue;
        const bool starts = i == 0 || !text.at(i - 1).isLetterOrNumber();
        const bool latin = c.unicode() < 0x80;
        const int rank = (latin ? 0 : 2) + (starts ? 0 : 1);
        if (rank < bestRank) {
            bestRank = rank;
            best = i;
        }
    }
    if (best < 0) return text;
    taken += text.at(best).toLower();
    QString marked = text;
    marked.insert(best, u'&');
    return marked;
}

void GiveMnemonics(const QList<QAbstractButton*>& buttons, QString taken) {
    for (QAbstractButton* button : buttons) Mark(button, taken);
}

void GiveMnemonics(QMenu* menu) {
    QString taken;
    QList<QAction*> entries;
    // The entries that bring their own mnemonic keep it; the others share
    // what is left, in the menu's order.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (const QChar given = GivenMnemonic(Unmarked(action)); !given.isNull())
            taken += given;
        else
            entries << action;
    }
    for (QAction* action : entries) Mark(action, taken);
}

void TieCaptions(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets)
        if (widget->layout()) TieInLayout(widget->layout());
}

void Compose(QWidget* control, const char* pattern, std::initializer_list<QWidget*> parts) {
    for (QObject* old : control->findChildren<QObject*>(QLatin1String(ComposedName::kObjectName),
                                                      Qt::FindDirectChildrenOnly))
        delete old;
    (new ComposedName(control, pattern, parts))->Apply();
}

void NameAs(QWidget* control, const char* key) { Compose(control, key, {}); }

void Rename(QWidget* root) {
    for (const QObject* name : root->findChildren<QObject*>(QLatin1String(ComposedName::kObjectName)))
        static_cast<const ComposedName*>(name)->Apply();
}


}  // namespace varnex::access
