#pragma once
#include <QObject>
#include <QString>
#include <deque>
#include <vector>

#include "ops/Operations.h"
#include "params/ControlDesc.h"

class QAction;
class QWidget;

namespace varnex {

// Undo and redo for the window's settings, and whether it holds edits that
// are neither written to the module nor saved to a file.
//
// A step is what one action changed: an edit of the user's (typing in one
// field is one step until the focus leaves it), or an operation that runs
// inside a Step (a read, an open, a revert, a default restored, settings
// taken from a file). A step keeps every setting's value text before and
// after it; undo and redo give the settings back through the codec, so the
// setting rules and the marks follow as for any change.
class EditHistory : public QObject, public EditSteps {
    Q_OBJECT
public:
    EditHistory(const ControlDescList& parameters, QWidget* window);
    ~EditHistory() override;

    // Everything that changes while it lives is one step, named `name`.
    class Step {
    public:
        Step(EditHistory* history, const QString& name);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        EditHistory* history;
    };

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // The name of the step each would take back or do again.
    QString UndoName() const;
    QString RedoName() const;
    // False when there was nothing to do.
    bool Undo();
    bool Redo();

    // The window's values are in safe hands now: just read, opened, saved,
    // or written to the module.
    void MarkClean() override;
    // The operations' steps: what changes between them is one step, named
    // `name`; they nest, as Step does.
    void BeginStep(const QString& name) override;
    void EndStep() override;
    // Whether the window holds values that no read, open, save or write has
    // taken care of since.
    bool Dirty() const;

    // Ctrl+Z and Ctrl+Shift+Z (the standard keys too), for the window and
    // the settings' context menus; their texts follow the language.
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    void RetranslateActions();

    // Steps kept; older ones go first.
    static constexpr std::size_t kLimit = 100;

signals:
    // After a step was added, taken back or done again.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Values = std::vector<QString>;
    struct Entry {
        QString name;
        Values before;
        Values after;
        int typedRow = -1;  // the one field typed into, or -1
    };
    Values Snapshot() const;
    void Apply(const Values& values);
    void ValueChanged(int row);
    void Settle();
    void Push(Entry entry);
    // Takes the step on top of `from` back (or does it again) onto `to`.
    bool Move(std::deque<Entry>& from, std::deque<Entry>& to, bool back);
    QString NameOfChange(const Values& before, const Values& after) const;
    void UpdateActions();

    const ControlDescList& parameters;
    QWidget* window;
    std::deque<Entry> m_undo;
    std::deque<Entry> m_redo;
    Values m_committed;  // the values at the end of the last step
    Values m_clean;      // the values last taken care of
    int m_openSteps = 0;
    QString m_stepName;
    bool m_pending = false;  // an edit of the user's waits to be settled
    int m_pendingRow = -1;   // the one setting it changed, or -1 for several
    bool m_applying = false;
    // Typing goes on in this field: its next change joins the step on top.
    int m_typingRow = -1;
};

}  // namespace varnex
