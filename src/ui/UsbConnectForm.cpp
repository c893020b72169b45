/*
 * Shows a fixed-size dialog that asks for the device to be connected over USB, with an OK button
 * that closes it and a language list at the bottom. The owner's callbacks are optional:
 * `translate` supplies the labels' texts each time the dialog is shown and after each language
 * choice, and `selectLanguage` receives the chosen index. Without `translate` the English texts
 * set in the constructor stay.
 */
#include "ui/UsbConnectForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Accessibility.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {

TUSBConnectForm::TUSBConnectForm(QWidget* mainWindow, Owner owner) : QDialog(mainWindow), owner(std::move(owner)) {
    setObjectName("TUSBConnectForm");
    setWindowTitle("Talmeno");  // not translated
    auto* column = new QVBoxLayout(this);
    lbReconnectMessage = new QLabel("Connect the device!", this);
    lbReconnectMessage->setObjectName("lbReconnectMessage");
    QFont large = lbReconnectMessage->font();
    // 1.6 times the label's own size, so a 10 pt font becomes 16 pt, in bold.
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    lbReconnectMessage->setFont(large);
    lbMess1 = new QLabel("If already connected, disconnect and then reconnect the USB cable!", this);
    lbMess1->setObjectName("lbMess1");
    lbMess2 = new QLabel("For offline use or modem connection please click on OK button!", this);
    lbMess2->setObjectName("lbMess2");
    // All three messages wrap and centre, and are stacked in this order above the stretch.
    for (QLabel* l : {lbReconnectMessage, lbMess1, lbMess2}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    // The stretch pushes the OK button and the language row to the bottom of the fixed-size
    // dialog.
    column->addStretch(1);
    Button1 = new QPushButton("OK", this);  // not translated
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    column->addWidget(Button1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    cbLanguage = new QComboBox(this);
    cbLanguage->setObjectName("cbLanguage");
    cbLanguage->setEditable(false);
    cbLanguage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bottom->addWidget(cbLanguage);
    column->addLayout(bottom);
    access::NameAs(cbLanguage, "txtNameLanguage");
    // The size is fixed, so a longer translated message wraps within 607 pixels instead of
    // widening the dialog.
    setFixedSize(607, 224);
    // Texts from `translate` are never read as rich text.
    for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

    // OK only closes the dialog; it sets no result.
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);
    // A user's choice only; filling the list from the main window is silent.
    connect(cbLanguage, &QComboBox::activated, this, [this](int index) {
        // A language that cannot be had is shown as an error; the window goes
        // on in the language it has.
        RunGuarded(this, [this, index] {
            // Called only when the owner gave a language callback.
            if (this->owner.selectLanguage) this->owner.selectLanguage(index);
        });
        // Runs even when the change failed, so the labels show whatever language is now in force.
        RefreshTexts();
    });
}

// Texts are taken again on every show, so a language changed while the dialog was hidden is shown.
void TUSBConnectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RefreshTexts();
}

void TUSBConnectForm::RefreshTexts() {
    if (!owner.translate) return;
    RunGuarded(this, [this] {
        // Each label's object name is the key passed to `translate`, e.g. "lbMess1".
        for (QLabel* l : {lbReconnectMessage, lbMess1, lbMess2}) l->setText(owner.translate(l->objectName()));
        access::Rename(this);
    });
}

}  // namespace varnex
