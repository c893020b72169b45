/*
 * Keeps undo and redo for the window's settings as snapshots of every setting's value text. A
 * user's edit reaches ValueChanged, waits for the event loop to come round so that changes made by
 * the rules join it, and Settle then pushes a step if the snapshot differs from m_committed;
 * further typing in the same focused field extends the top step instead. Operations wrap their
 * changes in BeginStep and EndStep, or in a Step object. These nest by a counter, and only the
 * outermost end pushes one named step. Undo and Redo move steps between two deques and apply
 * values through the codec, with m_applying set so that the changes this causes are not recorded.
 * MarkClean and Dirty compare against a separate snapshot.
 */
#include "ui/EditHistory.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "lang/Texts.h"
#include "params/ControlCodec.h"
#include "ui/SettingDisplay.h"

namespace varnex {
namespace {

// A control whose changes come a character or a notch at a time, to be
// taken back together while it keeps the focus.
bool ChangesInSteps(const QWidget* control) {
    // A slider dragged or a spin box stepped also gives many changes.
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QAbstractSpinBox*>(control) ||
           qobject_cast<const QAbstractSlider*>(control);
}

bool HasFocusWithin(const QWidget* control) {
    const QWidget* focus = QApplication::focusWidget();
    // Focus on a child counts too, such as the line edit inside a spin box.
    return focus && (focus == control || control->isAncestorOf(focus));
}

// Ctrl+Shift+Z is added because the platform's Redo bindings may lack it.
const QKeySequence kRedoToo(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);

bool IsUndoOrRedo(const QKeyEvent* key) {
    const QKeyCombination pressed = key->keyCombination();
    // matches checks the platform's own bindings; the extra sequence is compared as a whole key
    // combination.
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
           QKeySequence(pressed) == kRedoToo;
}

}  // namespace

EditHistory::EditHistory(const ControlDescList& parameters, QWidget* window)
    : parameters(parameters), window(window) {
    for (int i = 0; i < parameters.Count(); ++i) {
        QWidget* control = parameters.At(i).control;
        // The row is captured by value; it is also the setting's index in every snapshot.
        OnValueChanged(control, this, [this, i] { ValueChanged(i); });
        // The window's undo, not the field's own: it knows what the rules
        // changed alongside.
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractSpinBox*>(control))
            control->installEventFilter(this);
    }
    // Both start at the current values, so a new window is not dirty and the first edit is
    // compared with these.
    m_committed = m_clean = Snapshot();

    undoAction = new QAction(window);
    undoAction->setObjectName(QStringLiteral("actUndo"));
    undoAction->setShortcuts(QKeySequence::Undo);
    redoAction = new QAction(window);
    redoAction->setObjectName(QStringLiteral("actRedo"));
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    // Prepended, so Ctrl+Shift+Z becomes the first shortcut.
    if (!redoKeys.contains(kRedoToo)) redoKeys.prepend(kRedoToo);
    redoAction->setShortcuts(redoKeys);
    for (QAction* action : {undoAction, redoAction}) {
        // The keys work anywhere in the window, including inside fields, whose own undo is held
        // back by eventFilter.
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    // The cast requires the program to run a QApplication, since focusChanged is a QApplication
    // signal.
    auto* application = static_cast<QApplication*>(QCoreApplication::instance());
    connect(application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The field typed into lost the focus: the next typing is a step of its own.
        if (m_typingRow < 0) return;
        const QWidget* typed = this->parameters.At(m_typingRow).control;
        // When the focus goes to no widget at all, typing ends too.
        if (!(now && (now == typed || typed->isAncestorOf(now)))) m_typingRow = -1;
    });
    RetranslateActions();
    UpdateActions();
}

EditHistory::~EditHistory() = default;

EditHistory::Step::Step(EditHistory* history, const QString& name) : history(history) {
    // A null history makes the Step do nothing.
    if (history) history->BeginStep(name);
}

EditHistory::Step::~Step() {
    if (history) history->EndStep();
}

void EditHistory::BeginStep(const QString& name) {
    // Only the outermost begin settles and takes its name; the names of nested steps are dropped.
    if (m_openSteps++ == 0) {
        // An edit still waiting is a step of its own, before this one.
        if (m_pending) Settle();
        m_stepName = name;
    }
}

void EditHistory::EndStep() {
    // Inner ends only count down; the outermost end compares the values once and pushes one entry.
    if (--m_openSteps > 0) return;
    Values after = Snapshot();
    // Nothing changed means no entry. The entry's typedRow is -1, so typing never extends an
    // operation's step.
    if (after != m_committed) Push({m_stepName, m_committed, std::move(after), -1});
    m_typingRow = -1;
}

EditHistory::Values EditHistory::Snapshot() const {
    Values values;
    values.reserve(static_cast<std::size_t>(parameters.Count()));
    // Index i in the snapshot is row i of the parameters, which Apply and NameOfChange rely on.
    for (int i = 0; i < parameters.Count(); ++i) values.push_back(GetControlValue(parameters.At(i).control));
    return values;
}

void EditHistory::ValueChanged(int row) {
    // Changes made by Apply are ignored, and inside a step the step's closing snapshot records
    // everything.
    if (m_applying || m_openSteps > 0) return;
    if (!m_pending) {
        m_pending = true;
        m_pendingRow = row;
        // Whatever the rules change along with it belongs to the same step.
        QTimer::singleShot(0, this, [this] {
            if (m_pending && m_openSteps == 0) Settle();
        });
    } else if (m_pendingRow != row) {
        // A second setting changed in the same round: -1 marks several, and such a step never
        // joins later typing.
        m_pendingRow = -1;
    }
}

void EditHistory::Settle() {
    m_pending = false;
    Values after = Snapshot();
    // An edit that restored the committed values, such as a character typed and then deleted,
    // leaves no entry.
    if (after == m_committed) return;
    const int row = m_pendingRow;
    // For example, typing "12": "1" pushes a step tied to that row, and "2" only moves that step's
    // after values on. One undo then takes back both characters.
    if (row >= 0 && row == m_typingRow && !m_undo.empty() && m_undo.back().typedRow == row && m_redo.empty()) {
        // The step keeps its first name, and the undo and redo counts stay the same, so the
        // actions need no update.
        m_undo.back().after = after;
        m_committed = std::move(after);
        emit changed();
        return;
    }
    // A check box or a list change is always a step of its own, as is a change to a field that no
    // longer has the focus.
    const bool typing = row >= 0 && ChangesInSteps(parameters.At(row).control) &&
                        HasFocusWithin(parameters.At(row).control);
    Push({QString(), m_committed, std::move(after), typing ? row : -1});
    m_typingRow = typing ? row : -1;
}

void EditHistory::Push(Entry entry) {
    // An unnamed step takes the caption of the first setting that differs.
    if (entry.name.isEmpty()) entry.name = NameOfChange(entry.before, entry.after);
    m_committed = entry.after;
    m_undo.push_back(std::move(entry));
    while (m_undo.size() > kLimit) m_undo.pop_front();
    // Any new step ends what could have been redone.
    m_redo.clear();
    UpdateActions();
    emit changed();
}

QString EditHistory::NameOfChange(const Values& before, const Values& after) const {
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) return SettingCaption(parameters.At(static_cast<int>(i)));
    // Empty when the snapshots match in every row both hold.
    return {};
}

void EditHistory::Apply(const Values& values) {
    m_applying = true;
    // The guard clears m_applying on every way out of Apply.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_applying};
    // Through the codec, so the rules run; a pair of bars may need a second
    // pass, as a minimum is held below the maximum it is given before.
    for (int pass = 0; pass < 3; ++pass) {
        bool changedAny = false;
        for (int i = 0; i < parameters.Count() && i < static_cast<int>(values.size()); ++i) {
            QWidget* control = parameters.At(i).control;
            // Controls already at their value are left alone, so they do not set off their rules
            // again.
            if (GetControlValue(control) == values[static_cast<std::size_t>(i)]) continue;
            SetControlValue(control, values[static_cast<std::size_t>(i)]);
            changedAny = true;
        }
        if (!changedAny) break;
    }
}

QString EditHistory::UndoName() const { return m_undo.empty() ? QString() : m_undo.back().name; }
QString EditHistory::RedoName() const { return m_redo.empty() ? QString() : m_redo.back().name; }

bool EditHistory::Undo() { return Move(m_undo, m_redo, true); }
bool EditHistory::Redo() { return Move(m_redo, m_undo, false); }

bool EditHistory::Move(std::deque<Entry>& from, std::deque<Entry>& to, bool back) {
    // A waiting edit is settled first, so undo takes back that edit and not the one before it.
    if (m_pending) Settle();
    // Nothing moves while a step is open.
    if (from.empty() || m_openSteps > 0) return false;
    Entry entry = std::move(from.back());
    from.pop_back();
    Apply(back ? entry.before : entry.after);
    // Taken from the controls rather than from the entry, since the next edit is compared with
    // what they now hold.
    m_committed = Snapshot();
    // A step that was moved is never extended by later typing.
    entry.typedRow = -1;
    to.push_back(std::move(entry));
    m_typingRow = -1;
    UpdateActions();
    emit changed();
    return true;
}

void EditHistory::MarkClean() {
    // Inside a step the edit is left for the step to record.
    if (m_pending && m_openSteps == 0) Settle();
    m_clean = Snapshot();
}

// A full snapshot is built each time, so undoing back to the clean values makes the window clean
// again.
bool EditHistory::Dirty() const { return Snapshot() != m_clean; }

void EditHistory::RetranslateActions() {
    undoAction->setText(Text("mnuUndo"));
    redoAction->setText(Text("mnuRedo"));
}

void EditHistory::UpdateActions() {
    undoAction->setEnabled(CanUndo());
    redoAction->setEnabled(CanRedo());
}

bool EditHistory::eventFilter(QObject* watched, QEvent* event) {
    // A field would take Ctrl+Z for its own undo; the window's goes first.
    if (event->type() == QEvent::ShortcutOverride && IsUndoOrRedo(static_cast<QKeyEvent*>(event))) {
        // The override is ignored and the event is filtered out, so the field does not claim the
        // key and the window's action gets the shortcut. Other events pass on.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace varnex
