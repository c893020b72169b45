#include "ui/SettingsListWindow.h"

#include "ui/Accessibility.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace varnex {

SettingsListWindow::SettingsListWindow(const QString& title, const QString& intro, const QStringList& headers,
                                       const std::vector<QStringList>& rows, const std::vector<Choice>& choices,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SettingsListWindow"));
    setWindowTitle(title);
    auto* sentence = new QLabel(intro);
    sentence->setObjectName(QStringLiteral("lbListIntro"));
    sentence->setTextFormat(Qt::PlainText);  // values are shown as they are
    sentence->setWordWrap(true);

    table = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(headers.size()));
    // The list is what the window's title names.
    table->setAccessibleName(title);
    table->setObjectName(QStringLiteral("tblSettings"));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A reason reads whole, on as many lines as it takes.
    table->setWordWrap(true);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < headers.size() && c < rows[static_cast<std::size_t>(r)].size(); ++c) {
            auto* item = new QTableWidgetItem(rows[static_cast<std::size_t>(r)].at(c));
            item->setToolTip(item->text());  // a long text reads whole on pointing
            table->setItem(r, c, item);
        }
    table->resizeColumnsToContents();
    // Every column in sight: a long caption or value gives way to the last
    // column, which takes the rest of the width.
    for (int c = 0; c + 1 < table->columnCount(); ++c)
        table->setColumnWidth(c, std::min(table->columnWidth(c), 280));
    table->horizontalHeader()->setSectionResizeMode(table->columnCount() - 1, QHeaderView::Stretch);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows grow with the lines their texts wrap to, at every width.
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, table, &QTableView::resizeRowsToContents);
    sentence->setBuddy(table);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
        const Choice& choice = choices[static_cast<std::size_t>(i)];
        auto* button = new QPushButton(choice.text);
        button->setObjectName(choice.name);
        // Only the default answers Enter; the others wait for a deliberate press.
        button->setAutoDefault(false);
        button->setDefault(choice.isDefault);
        connect(button, &QPushButton::clicked, this, [this, i] { Choose(i); });
        buttons.push_back(button);
        row->addWidget(button);
    }
    auto* column = new QVBoxLayout(this);
    column->addWidget(sentence);
    column->addWidget(table, 1);
    column->addLayout(row);
    resize(760, 380);
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].isDefault) buttons[i]->setFocus();
    // A screen reader names each field by the caption before it.
    access::TieCaptions(this);
}

void SettingsListWindow::Choose(int index) {
    m_chosen = index;
    accept();
}

}  // namespace varnex
