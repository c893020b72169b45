// The window's click handlers of the settings page and the questions they
// ask on the way: edits that would be thrown away, values the module does
// not take, and what a write will send. Batch mode runs the operations
// without them.
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include "lang/Texts.h"
#include "params/ControlCodec.h"
#include "params/ControlNotes.h"
#include "params/ProfileFile.h"
#include "ui/ChangeMarks.h"
#include "ui/EditHistory.h"
#include "ui/FileDialogs.h"
#include "ui/MainController.h"
#include "ui/SettingDisplay.h"
#include "ui/SettingsFinder.h"
#include "ui/SettingsListWindow.h"

namespace varnex {
namespace {

// A value as a person can read it in a list: what would break a line or
// not show at all is shown by a sign of its own.
QString Visible(const QString& value) {
    QString shown;
    for (const QChar c : value) {
        if (c == u'\n') shown += QChar(0x23CE);       // ⏎
        else if (c == u'\r') shown += QChar(0x240D);  // ␍
        else if (c == u'\t') shown += QChar(0x21E5);  // ⇥
        else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else shown += c;
    }
    return shown;
}

}  // namespace

void MainController::SetWindowDialogs() {
    execPasswordWindow = [](QDialog& d) { d.exec(); };
    execCompareWindow = [](QDialog& d) { return d.exec(); };
    execUsbConnectWindow = [](QDialog& d) { d.exec(); };
    chooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(&window, QString(), QString(), QStringLiteral("ini files (*.ini)"));
    };
    chooseSaveFile = [this] {
        return QFileDialog::getSaveFileName(&window, QString(), QString(), QStringLiteral("ini files (*.ini)"));
    };
    chooseExportFile = [this](const QString& filter) {
        const auto dialog = ExportFileDialog(&window, filter);
        return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    };
    askToConfirm = [this](const QString& question, const QString& action) {
        QMessageBox box(QMessageBox::Question, window.windowTitle(), question, QMessageBox::NoButton, &window);
        box.setTextFormat(Qt::PlainText);  // a file name is shown as it is
        QPushButton* yes = box.addButton(action, QMessageBox::AcceptRole);
        // Both questions stand before replacing what is there: a stray Enter
        // must not do it.
        box.setDefaultButton(box.addButton(Text("btnCancel"), QMessageBox::RejectRole));
        box.exec();
        return box.clickedButton() == yes;
    };
    askToSave = [this](const QString& question) {
        QMessageBox box(QMessageBox::Warning, Text("txtUnsavedTitle"), question, QMessageBox::NoButton, &window);
        box.setTextFormat(Qt::PlainText);
        QPushButton* save = box.addButton(Text("btnSave"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(Text("btnDiscard"), QMessageBox::DestructiveRole);
        box.addButton(Text("btnCancel"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.exec();
        return box.clickedButton() == save      ? SaveAnswer::Save
               : box.clickedButton() == discard ? SaveAnswer::Discard
                                                : SaveAnswer::Cancel;
    };
    execListWindow = [](QDialog& d) { d.exec(); };
    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, &window);
        return dialog.exec() == QDialog::Accepted;
    };
}

bool MainController::MayDiscardEdits(const char* beforeKey) {
    if (!editHistory || !editHistory->Dirty() || !askToSave) return true;
    switch (askToSave(Text("txtUnsavedEdits") + QStringLiteral("\n\n") + Text(beforeKey))) {
        case SaveAnswer::Save: return SaveClicked();
        case SaveAnswer::Discard: return true;
        case SaveAnswer::Cancel: break;
    }
    return false;
}

bool MainController::MayClose() { return MayDiscardEdits("txtUnsavedBeforeClose"); }

void MainController::ReadClicked() {
    if (!MayDiscardEdits("txtUnsavedBeforeRead")) return;
    operations.Read();
}

void MainController::OpenClicked() {
    if (!MayDiscardEdits("txtUnsavedBeforeOpen")) return;
    const QString path = chooseOpenFile ? chooseOpenFile() : QString();
    if (!path.isEmpty()) operations.Open(path);
}

void MainController::OpenFile(const QString& path) {
    if (!MayDiscardEdits("txtUnsavedBeforeOpen")) return;
    operations.Open(path);
}

void MainController::RevertAllClicked() {
    if (!MayDiscardEdits("txtUnsavedBeforeRevert")) return;
    changeMarks->RevertAll();
}

bool MainController::SaveClicked() {
    if (currentFile.isEmpty()) return SaveAsClicked();
    operations.Save(currentFile);
    return true;
}

void MainController::UpdateTitle() {
    if (unattended) return;
    // "site.ini — Brno warehouse — Talmeno Varnex v1.31", the desktop's
    // mark for unsaved edits after the first part.
    QStringList parts;
    if (!currentFile.isEmpty()) parts << QFileInfo(currentFile).fileName();
    if (!titleSite.isEmpty()) parts << titleSite;
    parts << TFormMain::BaseTitle();
    parts.first() += QStringLiteral("[*]");
    window.setWindowTitle(parts.join(QStringLiteral(" \u2014 ")));
    window.setWindowModified(editHistory && editHistory->Dirty());
}

bool MainController::SaveAsClicked() {
    const QString path = chooseSaveFile ? chooseSaveFile() : QString();
    if (path.isEmpty()) return false;
    // The dialog asked before replacing the name typed; the name saved to
    // may have ".ini" added, and a file of that name would go unasked.
    const QString saved = QFile::decodeName(SettingsFileName(QFile::encodeName(path).toStdString()).c_str());
    if (saved != path && QFileInfo::exists(saved) && askToConfirm &&
        !askToConfirm(Text("txtReplaceFile").arg(QFileInfo(saved).fileName()), Text("txtReplace")))
        return false;
    operations.Save(path);
    return true;
}

bool MainController::AcceptInvalid(bool changesOnly, bool* anyway) {
    *anyway = false;
    const auto invalid = operations.Transfer().InvalidToWrite(changesOnly);
    if (invalid.empty()) return true;
    std::vector<QStringList> rows;
    bool unsendable = false;
    for (const auto& setting : invalid) {
        const ControlDesc& row = window.parameterList.At(setting.row);
        rows.push_back({SettingCaption(row), Visible(DisplayValue(row.control, setting.value)), setting.why});
        unsendable = unsendable || setting.unsendable;
    }
    enum class Then { Show, WriteAnyway, Cancel };
    std::vector<SettingsListWindow::Choice> choices{{Text("btnShow"), QStringLiteral("btnShowInvalid"), true}};
    std::vector<Then> then{Then::Show};
    // Never offered for a value that would run as commands of its own.
    if (!unsendable) {
        choices.push_back({Text("btnWriteAnyway"), QStringLiteral("btnWriteAnyway"), false});
        then.push_back(Then::WriteAnyway);
    }
    choices.push_back({Text("btnCancel"), QStringLiteral("btnListCancel"), false});
    then.push_back(Then::Cancel);
    SettingsListWindow list(Text("txtInvalidTitle"),
                            Text(unsendable ? "txtInvalidIntroUnsendable" : "txtInvalidIntro"),
                            {Text("txtColSetting"), Text("txtColValue"), Text("txtColWhy")}, rows, choices, &window);
    if (execListWindow) execListWindow(list);
    const int chosen = list.Chosen();
    const Then answer = chosen >= 0 && chosen < static_cast<int>(then.size()) ? then[static_cast<std::size_t>(chosen)]
                                                                              : Then::Cancel;
    *anyway = answer == Then::WriteAnyway;
    if (!*anyway) {
        // The line at the bottom says what became of the write.
        const QString first = SettingCaption(window.parameterList.At(invalid.front().row));
        ShowOutcome(invalid.size() == 1 ? Text("txtWriteRefusedOne").arg(first)
                                        : Text("txtWriteRefusedMany").arg(QString::number(invalid.size()), first));
    }
    if (answer == Then::Show) ShowSetting(invalid.front().row);
    return *anyway;
}

QString MainController::WriteAllQuestion() const {
    const QString total = QString::number(window.parameterList.Count());
    if (!operations.Record().Known()) return Text("txtConfirmWriteAllUnknown").arg(total);
    const auto differ = operations.Transfer().ChangedRows().size();
    if (differ == 0) return Text("txtConfirmWriteAllNone").arg(total);
    if (differ == 1) return Text("txtConfirmWriteAllOne").arg(total);
    return Text("txtConfirmWriteAllMany").arg(total, QString::number(differ));
}

void MainController::WriteAll(bool confirmed) {
    bool anyway = false;
    if (!AcceptInvalid(false, &anyway)) return;
    // Replacing everything the module holds stands before a stray Enter.
    if (!confirmed && askToConfirm && !askToConfirm(WriteAllQuestion(), Text("txtWriteAll"))) return;
    // The link may have gone while a question was open.
    if (!window.btnWrite->isEnabled()) return;
    operations.Write(anyway);
}

void MainController::WriteClicked() { WriteAll(false); }

bool MainController::ReviewChanges() {
    const std::vector<int> changed = operations.Transfer().ChangedRows();
    std::vector<QStringList> rows;
    for (int i : changed) {
        const ControlDesc& row = window.parameterList.At(i);
        const std::wstring* held = operations.Record().Value(row.key.toStdWString());
        const QString module = held ? QString::fromStdWString(*held) : QString();
        rows.push_back({SettingCaption(row), Visible(DisplayValue(row.control, module)),
                        Visible(DisplayValue(row.control, GetControlValue(row.control)))});
    }
    const QString intro = changed.size() == 1 ? Text("txtReviewIntroOne")
                                              : Text("txtReviewIntroMany").arg(QString::number(changed.size()));
    // What will be sent is in sight: Enter sends it.
    SettingsListWindow list(Text("btnWriteChanges"), intro,
                            {Text("txtColSetting"), Text("txtColModule"), Text("txtColWindow")}, rows,
                            {{Text("btnWriteChanges"), QStringLiteral("btnReviewWrite"), true},
                             {Text("btnCancel"), QStringLiteral("btnListCancel"), false}},
                            &window);
    if (execListWindow) execListWindow(list);
    return list.Chosen() == 0;
}

void MainController::WriteChangesClicked() {
    if (!operations.Record().Known()) {
        // Says why nothing can be compared, and sends nothing.
        operations.WriteChanges();
        if (!askToConfirm) return;
        // Without the module's values the changes cannot be told apart: the
        // full write is what can be done instead, if the user wants it.
        const QString question =
            Outcome() + QStringLiteral("\n\n") + Text("txtWriteAllInstead").arg(window.parameterList.Count());
        if (askToConfirm(question, Text("txtWriteAll"))) WriteAll(true);
        return;
    }
    // Nothing differs: the write says so, and sends nothing.
    if (operations.Transfer().ChangedRows().empty()) return static_cast<void>(operations.WriteChanges());
    bool anyway = false;
    if (!AcceptInvalid(true, &anyway)) return;
    if (!ReviewChanges()) return;
    if (!window.btnWrite->isEnabled()) return;
    operations.WriteChanges(anyway);
}

void MainController::ShowSetting(int index) {
    if (index < 0 || index >= window.parameterList.Count()) return;
    QWidget* shown = ShownBy(window.parameterList.At(index).control);
    window.SetActivePage(TFormMain::kSettingsPage);
    // A search that hides it gives way.
    if (finder && finder->Narrowed() && !shown->isVisibleTo(&window)) {
        window.edFind->clear();
        window.cbOnlyChanged->setChecked(false);
    }
    for (QWidget* p = shown->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(shown);
            break;
        }
    // What shows a hidden holder is a row of buttons: the first takes the focus.
    QWidget* target = shown;
    if (shown->focusPolicy() == Qt::NoFocus)
        for (QWidget* child : shown->findChildren<QWidget*>())
            if (child->focusPolicy() != Qt::NoFocus && child->isVisibleTo(shown)) {
                target = child;
                break;
            }
    target->setFocus(Qt::OtherFocusReason);
}

}  // namespace varnex
