/*
 * Dialog listing one row per file difference: the setting's caption, its key, the window's value
 * and the file's value, with a tick box in the first column. Each row r stands for
 * m_differences[r], and since the table is never sorted, Chosen maps ticked rows back by index.
 * Filter hides rows through SettingsFinder, and SelectAll acts only on rows still in sight. Every
 * item change rescans the ticks to enable or disable Take, which accepts the dialog; Cancel
 * rejects it.
 */
#include "ui/CompareWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "lang/Texts.h"
#include "params/SettingsRules.h"
#include "ui/Accessibility.h"
#include "ui/SettingDisplay.h"
#include "ui/SettingsFinder.h"

namespace varnex {

namespace {
// Column indexes, in the order of the header labels.
enum Column { kSetting, kKey, kWindow, kFile };
}  // namespace

CompareWindow::CompareWindow(const std::vector<FileDifference>& differences, const QString& fileName, QWidget* parent)
    : QDialog(parent), m_differences(differences) {
    setObjectName(QStringLiteral("CompareWindow"));
    setWindowTitle(Text("txtCompareTitle").arg(fileName));
    auto* intro = new QLabel(Text("txtCompareIntro").arg(fileName));
    // Plain text, so a file name is never read as markup.
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);

    edCompareFilter = new QLineEdit;
    edCompareFilter->setObjectName(QStringLiteral("edCompareFilter"));
    edCompareFilter->setPlaceholderText(Text("txtFilterPlaceholder"));
    access::NameAs(edCompareFilter, "txtFilterPlaceholder");
    edCompareFilter->setClearButtonEnabled(true);
    connect(edCompareFilter, &QLineEdit::textChanged, this, &CompareWindow::Filter);

    tblCompare = new QTableWidget(static_cast<int>(differences.size()), 4);
    access::NameAs(tblCompare, "txtNameDifferences");
    tblCompare->setObjectName(QStringLiteral("tblCompare"));
    tblCompare->setHorizontalHeaderLabels(
        {Text("txtColSetting"), Text("txtColKey"), Text("txtColWindow"), Text("txtColFile")});
    tblCompare->verticalHeader()->hide();
    tblCompare->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCompare->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblCompare->setWordWrap(false);
    int invalid = 0;
    for (int r = 0; r < static_cast<int>(differences.size()); ++r) {
        const FileDifference& d = differences[static_cast<std::size_t>(r)];
        auto* setting = new QTableWidgetItem(SettingCaption(*d.row));
        // Not editable, only tickable, so itemChanged comes from tick changes alone.
        setting->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        setting->setCheckState(Qt::Unchecked);
        tblCompare->setItem(r, kSetting, setting);
        tblCompare->setItem(r, kKey, new QTableWidgetItem(d.row->key));
        // Both values are shown as the window would show them, for example a list item or a number
        // with its unit.
        tblCompare->setItem(r, kWindow, new QTableWidgetItem(DisplayValue(d.row->control, d.window)));
        auto* file = new QTableWidgetItem(DisplayValue(d.row->control, d.file));
        // A value the module would not take is taken as it is, but not unseen.
        if (const QString why = InvalidFileValue(d); !why.isEmpty()) {
            // The warning sign carries the mark without relying on colour, and the reason is in
            // the tooltip.
            file->setText(QStringLiteral("\u26A0 ") + file->text());
            file->setToolTip(Text("txtNotValid").arg(why));
            ++invalid;
        }
        tblCompare->setItem(r, kFile, file);
    }
    // The count is added to the intro, with its own text for exactly one invalid value.
    if (invalid > 0)
        intro->setText(intro->text() + QLatin1Char(' ') +
                       (invalid == 1 ? Text("txtFileValuesInvalidOne") : Text("txtFileValuesInvalidMany").arg(invalid)));
    tblCompare->resizeColumnsToContents();
    // The values always in sight: a long caption gives way, shortened in its
    // middle (the whole of it in its tooltip), the key too.
    tblCompare->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = tblCompare->horizontalHeader();
    header->setSectionResizeMode(kSetting, QHeaderView::Stretch);
    header->setSectionResizeMode(kKey, QHeaderView::Interactive);
    header->setSectionResizeMode(kWindow, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kFile, QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
    // The key column starts at most 160 px wide but stays resizable by the user.
    tblCompare->setColumnWidth(kKey, std::min(tblCompare->columnWidth(kKey), 160));
    // Setting and key are the columns that may be elided, so they carry their full text as a
    // tooltip.
    for (int r = 0; r < tblCompare->rowCount(); ++r)
        for (int c : {kSetting, kKey}) tblCompare->item(r, c)->setToolTip(tblCompare->item(r, c)->text());
    // Space toggles the ticked box of the current row, as in any list of boxes.
    connect(tblCompare, &QTableWidget::itemChanged, this, [this] { UpdateTake(); });

    btnSelectAll = new QPushButton(Text("btnSelectAll"));
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnSelectNone = new QPushButton(Text("btnSelectNone"));
    btnSelectNone->setObjectName(QStringLiteral("btnSelectNone"));
    btnTakeSelected = new QPushButton(Text("btnTakeSelected"));
    btnTakeSelected->setObjectName(QStringLiteral("btnTakeSelected"));
    // Enter takes the ticked rows.
    btnTakeSelected->setDefault(true);
    btnCompareCancel = new QPushButton(Text("btnCancel"));
    btnCompareCancel->setObjectName(QStringLiteral("btnCompareCancel"));
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(btnSelectNone, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(btnTakeSelected, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCompareCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnSelectNone);
    buttons->addStretch(1);
    buttons->addWidget(btnTakeSelected);
    buttons->addWidget(btnCompareCancel);
    auto* column = new QVBoxLayout(this);
    column->addWidget(intro);
    column->addWidget(edCompareFilter);
    column->addWidget(tblCompare, 1);
    column->addLayout(buttons);
    resize(860, 480);
    tblCompare->setFocus();
    // Nothing is ticked yet, so Take starts disabled.
    UpdateTake();
    // A screen reader names each field by the caption before it.
    access::TieCaptions(this);
}

// Ticked rows in table order, hidden rows included.
std::vector<FileDifference> CompareWindow::Chosen() const {
    std::vector<FileDifference> chosen;
    for (int r = 0; r < tblCompare->rowCount(); ++r)
        if (tblCompare->item(r, kSetting)->checkState() == Qt::Checked)
            chosen.push_back(m_differences[static_cast<std::size_t>(r)]);
    return chosen;
}

void CompareWindow::SelectAll(bool ticked) {
    // The rows in sight: a filter narrows what "all" means, as a user expects.
    for (int r = 0; r < tblCompare->rowCount(); ++r)
        if (!tblCompare->isRowHidden(r)) tblCompare->item(r, kSetting)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void CompareWindow::Filter(const QString& text) { SettingsFinder::FilterRows(tblCompare, text); }

// Rescans every row on each call.
void CompareWindow::UpdateTake() { btnTakeSelected->setEnabled(!Chosen().empty()); }

}  // namespace varnex
