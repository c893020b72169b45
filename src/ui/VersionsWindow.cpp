/*
 * Builds a read-only table of the settings that differ between two versions, one row per
 * `ConfigurationDifference`, with the two version names as the value columns' headings. A filter
 * field narrows the rows as one types, and the close button accepts the dialog. Known keys get
 * their caption and display form; unknown keys show the raw key and value.
 */
#include "ui/VersionsWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "lang/Texts.h"
#include "ui/Accessibility.h"
#include "ui/SettingDisplay.h"
#include "ui/SettingsFinder.h"

namespace varnex {

VersionsWindow::VersionsWindow(const ControlDescList& parameters,
                               const std::vector<ConfigurationDifference>& differences, const QString& nameA,
                               const QString& nameB, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("VersionsWindow"));
    setWindowTitle(Text("txtVersionsTitle").arg(nameA, nameB));
    // The intro depends on the count: none gives txtVersionsSame, one gives txtVersionsDifferOne,
    // and three gives txtVersionsDiffer with 3.
    auto* intro = new QLabel(differences.empty() ? Text("txtVersionsSame")
                             : differences.size() == 1
                                 ? Text("txtVersionsDifferOne")
                                 : Text("txtVersionsDiffer").arg(differences.size()));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    edVersionsFilter = new QLineEdit;
    edVersionsFilter->setObjectName(QStringLiteral("edVersionsFilter"));
    edVersionsFilter->setPlaceholderText(Text("txtFilterPlaceholder"));
    access::NameAs(edVersionsFilter, "txtFilterPlaceholder");
    edVersionsFilter->setClearButtonEnabled(true);
    edVersionsFilter->setAccessibleName(Text("txtFilterPlaceholder"));
    connect(edVersionsFilter, &QLineEdit::textChanged, this, &VersionsWindow::Filter);

    // The row count is fixed here from the differences; the four columns are caption, key, A and
    // B.
    tblVersions = new QTableWidget(static_cast<int>(differences.size()), 4);
    access::NameAs(tblVersions, "txtNameDifferences");
    tblVersions->setObjectName(QStringLiteral("tblVersions"));
    tblVersions->setHorizontalHeaderLabels({Text("txtColSetting"), Text("txtColKey"), nameA, nameB});
    tblVersions->verticalHeader()->hide();
    // No edit triggers, so the table is read-only.
    tblVersions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblVersions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblVersions->setWordWrap(false);
    // A value absent from that version reads txtNoValue; a key missing from `parameters` shows its
    // raw value, because there is no control to format it by.
    const auto shown = [](const ControlDesc* row, const std::optional<QString>& value) {
        if (!value) return Text("txtNoValue");
        return row ? DisplayValue(row->control, *value) : *value;
    };
    for (int r = 0; r < static_cast<int>(differences.size()); ++r) {
        const ConfigurationDifference& d = differences[static_cast<std::size_t>(r)];
        const ControlDesc* row = parameters.Find(d.key);
        // Without a matching parameter, the key itself stands as the caption.
        tblVersions->setItem(r, 0, new QTableWidgetItem(row ? SettingCaption(*row) : d.key));
        tblVersions->setItem(r, 1, new QTableWidgetItem(d.key));
        tblVersions->setItem(r, 2, new QTableWidgetItem(shown(row, d.a)));
        tblVersions->setItem(r, 3, new QTableWidgetItem(shown(row, d.b)));
    }
    // Columns fit their contents first; then the last one, version B, takes the remaining width.
    tblVersions->resizeColumnsToContents();
    tblVersions->horizontalHeader()->setStretchLastSection(true);

    btnVersionsClose = new QPushButton(Text("btnClose"));
    btnVersionsClose->setObjectName(QStringLiteral("btnVersionsClose"));
    btnVersionsClose->setDefault(true);
    connect(btnVersionsClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnVersionsClose);
    auto* column = new QVBoxLayout(this);
    column->addWidget(intro);
    column->addWidget(edVersionsFilter);
    column->addWidget(tblVersions, 1);
    column->addLayout(buttons);
    resize(860, 480);
    // The table has the first focus, so the arrow keys move through the rows at once.
    tblVersions->setFocus();
    // A screen reader names each field by the caption before it.
    access::TieCaptions(this);
}

// Runs on every change of the filter text, including the clear button.
void VersionsWindow::Filter(const QString& text) { SettingsFinder::FilterRows(tblVersions, text); }

}  // namespace varnex
