// The modem page: port, phone number, connect and disconnect, and the modem
// dialogue log that the modem connection writes.
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/Accessibility.h"
#include "ui/FormMain.h"
#include "ui/PageKit.h"

namespace varnex {

using namespace pagekit;

// Only builds and lays out the tab; the widgets are kept in the form's members, and nothing in
// this function connects their signals or fills the port list.
QWidget* TFormMain::BuildModemPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));

    cbModemPortSel = new QComboBox;
    cbModemPortSel->setObjectName(QStringLiteral("cbModemPortSel"));
    cbModemPortSel->setEditable(false);
    cbModemPortSel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The box grows to fit its longest entry but is never narrower than 14 characters, so an empty
    // port list still leaves room for a name.
    cbModemPortSel->setMinimumContentsLength(14);

    edCSDPhnr = new QLineEdit;
    edCSDPhnr->setObjectName(QStringLiteral("edCSDPhnr"));
    edCSDPhnr->setMinimumWidth(200);

    btCSDConnect = Button("btCSDConnect", QStringLiteral("Connect"));
    btCSDDisconnect = Button("btCSDDisconnect", QStringLiteral("Disconnect"));

    edATLogWin = new QPlainTextEdit;
    edATLogWin->setObjectName(QStringLiteral("edATLogWin"));
    // The dialogue is a record of what the modem said: kept as it came, in full.
    edATLogWin->setReadOnly(true);
    // Long lines scroll sideways instead of wrapping. Both bars are always shown, so the view does
    // not shift the first time a line or the log overflows.
    edATLogWin->setLineWrapMode(QPlainTextEdit::NoWrap);
    edATLogWin->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edATLogWin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A fixed-width font keeps the columns of the dialogue lined up.
    edATLogWin->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kSpacing);
    buttons->addWidget(btCSDConnect);
    buttons->addWidget(btCSDDisconnect);
    // The stretch after the buttons keeps them packed to the left.
    buttons->addStretch(1);

    auto* grid = new QGridLayout(page);
    // Rows 0 and 1 hold caption and field, row 2 the buttons under the fields in column 1, row 3 a
    // gap, row 4 the log's caption and buttons, and row 5 the log itself.
    grid->setContentsMargins(kSectionSpacing, kSectionSpacing, kSectionSpacing, kSectionSpacing);
    grid->setHorizontalSpacing(kSpacing * 2);
    grid->setVerticalSpacing(kSpacing);
    grid->addWidget(Label("lbSerportSelect", QStringLiteral("Serial port:")), 0, 0);
    // Left alignment keeps the combo box at its own width instead of filling column 1.
    grid->addWidget(cbModemPortSel, 0, 1, Qt::AlignLeft);
    grid->addWidget(Label("lbModulePhoneNumber", QStringLiteral("Phone number:")), 1, 0);
    grid->addWidget(edCSDPhnr, 1, 1, Qt::AlignLeft);
    grid->addLayout(buttons, 2, 1);
    // This spacer of kSectionSpacing height sets the connection controls apart from the log part.
    grid->addItem(new QSpacerItem(0, kSectionSpacing), 3, 0);
    btnSaveModemLog = Button(QStringLiteral("btnSaveModemLog"), QStringLiteral("Save\u2026"));
    btnClearModemLog = Button(QStringLiteral("btnClearModemLog"), QStringLiteral("Clear"));
    auto* details = new QHBoxLayout;
    details->setSpacing(kSpacing);
    QLabel* detailsCaption = Label("lbModemdetails", QStringLiteral("Modem communication details:"));
    details->addWidget(detailsCaption);
    details->addStretch(1);
    details->addWidget(btnSaveModemLog);
    details->addWidget(btnClearModemLog);
    grid->addLayout(details, 4, 0, 1, 3);
    grid->addWidget(edATLogWin, 5, 0, 1, 3);
    // The caption shares a row with the log's buttons, so it is tied to the log through its buddy
    // rather than by its position.
    detailsCaption->setBuddy(edATLogWin);
    // Column 2 is empty in rows 0–3 and takes all spare width, so the captions and fields keep
    // their natural widths; row 5 takes all spare height, so only the log grows.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    return page;
}

}  // namespace varnex
