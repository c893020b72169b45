#include "ui/ChangeMarks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <cstring>
#include <memory>
#include <vector>

#include "lang/Texts.h"
#include "params/ControlCodec.h"
#include "params/Catalogue.h"
#include "params/ModuleRecord.h"
#include "params/ControlNotes.h"
#include "params/SettingsRules.h"
#include "ui/EditHistory.h"
#include "widgets/ErrorDisplay.h"
#include "ui/SettingDisplay.h"
#include "widgets/RadioGroup.h"
#include "ui/PageKit.h"
#include "widgets/SpinEdit.h"

namespace varnex {

namespace {

// Blue: apart from the red of an invalid code, and the bar's presence says it
// where colour cannot.
const QColor kMarkColour(31, 111, 209);
constexpr int kBarWidth = 3;

bool IsClass(const QObject* object, const char* name) { return std::strcmp(object->metaObject()->className(), name) == 0; }

// Controls whose value shows as text: marked in bold as well.
bool ShowsText(const QWidget* control) {
    return IsClass(control, "QLineEdit") || IsClass(control, "varnex::SpinEdit");
}

}  // namespace

ChangeMarks::ChangeMarks(const ControlDescList& parameters, ModuleRecord& record, QLabel* summary)
    : parameters(parameters), record(record), summary(summary) {
    for (int i = 0; i < parameters.Count(); ++i) {
        const ControlDesc& row = parameters.At(i);
        QWidget* c = row.control;
        // The signals that fire on every change, the program's as the user's.
        OnValueChanged(c, this, [this, i] { Update(this->parameters.At(i)); });
        // Hidden holders have no menu to show.
        if (row.control->objectName().startsWith(QLatin1Char('_'))) continue;
        c->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(c, &QWidget::customContextMenuRequested, this, [this, c](const QPoint& at) { ContextMenu(c, at); });
    }
    record.changed = [this](const std::wstring& key) {
        if (key.empty()) return Refresh();
        if (const ControlDesc* row = this->parameters.Find(QString::fromStdWString(key))) Update(*row);
        ShowCount();
    };
    Refresh();
}

ChangeMarks::~ChangeMarks() { record.changed = nullptr; }

const ControlDesc* ChangeMarks::RowOf(const QWidget* control) const {
    for (int i = 0; i < parameters.Count(); ++i)
        if (parameters.At(i).control == control) return &parameters.At(i);
    return nullptr;
}

void ChangeMarks::Revert(QWidget* control) {
    const ControlDesc* row = RowOf(control);
    if (!row) return;
    const EditHistory::Step step(history, Text("mnuRevert"));
    if (const std::wstring* known = record.Value(row->key.toStdWString()))
        SetControlValue(control, QString::fromStdWString(*known));
}

void ChangeMarks::RevertAll() {
    // A copy: each revert unmarks its control.
    std::vector<QWidget*> marked;
    for (int i = 0; i < parameters.Count(); ++i)
        if (IsMarked(parameters.At(i).control)) marked.push_back(parameters.At(i).control);
    const EditHistory::Step step(history, Text("btnRevertAll"));
    for (QWidget* control : marked) Revert(control);
}

void ChangeMarks::RestoreDefault(QWidget* control) {
    const ControlDesc* row = RowOf(control);
    if (!row) return;
    const EditHistory::Step step(history, Text("mnuRestoreDefault"));
    if (const ParamDef* def = FindParameter(row->key.toStdString()))
        SetControlValue(control, QString::fromStdString(def->defaultValue));
}

void ChangeMarks::ContextMenu(QWidget* control, const QPoint& at) {
    // An edit keeps its own menu (cut, copy, paste), with ours after it; its
    // own undo gives way to the window's, which knows what the rules changed.
    std::unique_ptr<QMenu> menu;
    if (IsClass(control, "QLineEdit")) {
        menu.reset(static_cast<QLineEdit*>(control)->createStandardContextMenu());
        // The edit's own entries carry its texts, in the toolkit's words.
        const QString undo = QCoreApplication::translate("QLineEdit", "&Undo");
        const QString redo = QCoreApplication::translate("QLineEdit", "&Redo");
        for (QAction* own : menu->actions())
            if (!own->isSeparator() && (own->text().startsWith(undo) || own->text().startsWith(redo)))
                menu->removeAction(own);
        // And the line that parted them from the rest.
        if (!menu->actions().isEmpty() && menu->actions().first()->isSeparator())
            menu->removeAction(menu->actions().first());
    } else {
        menu = std::make_unique<QMenu>();
    }
    if (history) {
        QList<QAction*> first = menu->actions();
        menu->insertActions(first.isEmpty() ? nullptr : first.first(), {history->undoAction, history->redoAction});
        if (!first.isEmpty()) menu->insertSeparator(first.first());
    }
    if (!menu->isEmpty()) menu->addSeparator();
    QAction* revert = menu->addAction(Text("mnuRevert"));
    revert->setEnabled(IsMarked(control));
    QAction* restore = menu->addAction(Text("mnuRestoreDefault"));
    // Through their own signals, so that whatever presses them (a click, a
    // key, assistive technology) does the same.
    QWidget* window = control->window();
    connect(revert, &QAction::triggered, this, [this, control, window] {
        RunGuarded(window, [&] { Revert(control); });
    });
    connect(restore, &QAction::triggered, this, [this, control, window] {
        RunGuarded(window, [&] { RestoreDefault(control); });
    });
    menu->exec(control->mapToGlobal(at));
}

void ChangeMarks::Refresh() {
    for (int i = 0; i < parameters.Count(); ++i) Update(parameters.At(i));
    ShowCount();
}

void ChangeMarks::Update(const ControlDesc& row) {
    const std::wstring* known = record.Value(row.key.toStdWString());
    const QString value = GetControlValue(row.control);
    if (known && *known != value.toStdWString()) Mark(row.control, QString::fromStdWString(*known));
    else Unmark(row.control);
    ShowCount();
}

void ChangeMarks::Mark(QWidget* control, const QString& moduleValue) {
    // As the window would show it: a list's item, a number with its unit.
    const QString shownValue = DisplayValue(control, moduleValue);
    const QString tip =
        Text("txtModuleHolds").arg(shownValue.isEmpty() ? QStringLiteral("\"\"") : shownValue);
    // A hidden holder is marked beside what shows its value.
    QWidget* shown = ShownBy(control);
    SetNote(shown, Note::ModuleHolds, tip);
    if (m_marked.count(control)) return;
    auto* bar = new QFrame(shown->parentWidget());
    bar->setObjectName(control->objectName() + QStringLiteral("_changed"));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, kMarkColour);
    bar->setPalette(palette);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_marked[control] = bar;
    if (ShowsText(control)) {
        QFont font = control->font();
        font.setBold(true);
        control->setFont(font);
    }
    shown->installEventFilter(this);
    PlaceBar(control);
}

void ChangeMarks::Unmark(QWidget* control) {
    const auto it = m_marked.find(control);
    if (it == m_marked.end()) return;
    delete it->second;
    m_marked.erase(it);
    QWidget* shown = ShownBy(control);
    // Another holder shown by the same widget may still be marked.
    bool shared = false;
    for (const auto& [other, bar] : m_marked) shared = shared || ShownBy(const_cast<QWidget*>(other)) == shown;
    if (!shared) {
        shown->removeEventFilter(this);
        SetNote(shown, Note::ModuleHolds, QString());
    }
    if (ShowsText(control)) {
        QFont font = control->font();
        font.setBold(false);
        control->setFont(font);
    }
}

void ChangeMarks::PlaceBar(QWidget* control) {
    const auto it = m_marked.find(control);
    if (it == m_marked.end()) return;
    QWidget* bar = it->second;
    QWidget* shown = ShownBy(control);
    const QRect g = shown->geometry();
    bar->setGeometry(g.left() - kBarWidth - 1, g.top(), kBarWidth, g.height());
    // Hidden with what it marks: a search may hide the row.
    bar->setVisible(!shown->isHidden() && (shown->isVisible() || !shown->window()->isVisible()));
    bar->raise();
}

bool ChangeMarks::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            for (const auto& [control, bar] : m_marked)
                if (ShownBy(const_cast<QWidget*>(control)) == watched) PlaceBar(const_cast<QWidget*>(control));
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

int ChangeMarks::InvalidCount() const {
    int count = 0;
    for (int i = 0; i < parameters.Count(); ++i)
        if (IsMarkedInvalid(parameters.At(i).control)) ++count;
    return count;
}

void ChangeMarks::ShowCount() {
    if (revertAllButton) revertAllButton->setEnabled(Count() > 0);
    emit marksChanged();
    if (invalidSummary) {
        const int invalid = InvalidCount();
        invalidSummary->setText(invalid == 1 ? Text("txtSettingInvalidOne") : Text("txtSettingsInvalid").arg(invalid));
        invalidSummary->setVisible(invalid > 0);
    }
    if (!summary) return;
    const int count = Count();
    QString text;
    if (record.state() == ModuleRecord::State::Unknown) {
        text = Text("txtModuleValuesUnknown");
    } else if (record.state() == ModuleRecord::State::Incomplete) {
        // A read that stopped early speaks only of what it read: the
        // settings it never reached may differ as much as any.
        const QString known = QString::number(record.KnownCount());
        const QString total = QString::number(parameters.Count());
        text = count == 0   ? Text("txtKnownNoneDiffer").arg(known, total)
               : count == 1 ? Text("txtKnownOneDiffers").arg(known, total)
                            : Text("txtKnownSomeDiffer").arg(known, total, QString::number(count));
    } else if (count == 0) {
        text = Text("txtNoChanges");
    } else if (count == 1) {
        text = Text("txtSettingDiffersOne");
    } else {
        text = Text("txtSettingsDiffer").arg(count);
    }
    summary->setText(text);
}

}  // namespace varnex
