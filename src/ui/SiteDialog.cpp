/*
 * Builds the form where a site's details are entered or changed. Each field is filled from a
 * SiteDetails and given an object name, and each caption is tied to its field. A check run on
 * every edit of the name or the check window enables the accept button only when both can be used,
 * and shows a problem line when the window cannot be read. Details() reads the fields back.
 * ShowProblem() lets the caller show the store's own objection while the dialog stays open, and
 * SetDetails() refills the fields.
 */
#include "ui/SiteDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "lang/Texts.h"
#include "sites/CheckSchedule.h"
#include "ui/Accessibility.h"

namespace varnex {

namespace {
// Every line edit is made here so each one carries an object name that tests and the accessibility
// helpers can find.
QLineEdit* Field(const char* name, const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    return edit;
}
}  // namespace

// Refills the fields but leaves the chosen template and the show-password box as they are. The new
// name and window texts emit textChanged, so the check set up in the constructor runs again.
void SiteDialog::SetDetails(const SiteDetails& d) {
    edSiteName->setText(d.name);
    edSiteCustomer->setText(d.customer);
    edSiteAddress->setText(d.address);
    edSiteContact->setText(d.contact);
    edSiteNotes->setPlainText(d.notes);
    edSitePhone->setText(d.phone);
    edSitePort->setText(d.port);
    edSiteAccount->setText(d.account);
    edSitePassword->setText(d.password);
    edSiteCheckDays->setValue(d.checkDays);
    edSiteCheckWindow->setText(d.checkWindow);
}

SiteDialog::SiteDialog(const SiteDetails& d, bool isNew, QWidget* parent, std::function<QString()> chooseTemplate)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SiteDialog"));
    // An existing site's title carries its name through the text's %1 placeholder.
    setWindowTitle(isNew ? Text("txtNewSiteTitle") : Text("txtSiteTitle").arg(d.name));
    edSiteName = Field("edSiteName", d.name);
    edSiteCustomer = Field("edSiteCustomer", d.customer);
    edSiteAddress = Field("edSiteAddress", d.address);
    edSiteContact = Field("edSiteContact", d.contact);
    edSiteNotes = new QPlainTextEdit(d.notes);
    edSiteNotes->setObjectName(QStringLiteral("edSiteNotes"));
    edSiteNotes->setTabChangesFocus(true);
    edSitePhone = Field("edSitePhone", d.phone);
    edSitePort = Field("edSitePort", d.port);
    edSiteAccount = Field("edSiteAccount", d.account);
    edSitePassword = Field("edSitePassword", d.password);
    edSitePassword->setEchoMode(QLineEdit::Password);
    cbShowPassword = new QCheckBox(Text("cbShowPassword"));
    cbShowPassword->setObjectName(QStringLiteral("cbShowPassword"));
    connect(cbShowPassword, &QCheckBox::toggled, this, [this](bool show) {
        edSitePassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    });
    // Unattended checks: every so many days, within a time of day.
    edSiteCheckDays = new QSpinBox;
    edSiteCheckDays->setObjectName(QStringLiteral("edSiteCheckDays"));
    // The range must be set before the value, since a spin box starts at 0 to 99 and would clip
    // 365 to 99. At 0 the box shows the "never" text in place of a number.
    edSiteCheckDays->setRange(0, 3660);
    edSiteCheckDays->setSpecialValueText(Text("txtCheckDaysNever"));
    edSiteCheckDays->setSuffix(Text("txtCheckDaysSuffix"));
    edSiteCheckDays->setValue(d.checkDays);
    edSiteCheckWindow = Field("edSiteCheckWindow", d.checkWindow);
    edSiteCheckWindow->setPlaceholderText(QStringLiteral("01:00-05:00"));
    lbSiteProblem = new QLabel;
    lbSiteProblem->setObjectName(QStringLiteral("lbSiteProblem"));
    // Plain text, so a message from the store is shown as written and never read as markup.
    lbSiteProblem->setTextFormat(Qt::PlainText);
    lbSiteProblem->setWordWrap(true);
    lbSiteProblem->hide();

    auto* form = new QFormLayout;
    // The caption's object name is its text key. Its buddy gives the caption's shortcut key to the
    // field.
    const auto add = [&](const char* key, QWidget* field) {
        auto* label = new QLabel(Text(key));
        label->setObjectName(QLatin1String(key));
        label->setBuddy(field);
        form->addRow(label, field);
    };
    add("lbSiteName", edSiteName);
    add("lbSiteCustomer", edSiteCustomer);
    add("lbSiteAddress", edSiteAddress);
    add("lbSiteContact", edSiteContact);
    add("lbSiteNotes", edSiteNotes);
    add("lbSitePhone", edSitePhone);
    add("lbSitePort", edSitePort);
    add("lbSiteAccount", edSiteAccount);
    // The edit and the box share one row through a container widget, which the form takes as the
    // field. The caption's buddy is then turned back to the edit itself.
    auto* password = new QHBoxLayout;
    password->addWidget(edSitePassword, 1);
    password->addWidget(cbShowPassword);
    auto* passwordField = new QWidget;
    password->setContentsMargins(0, 0, 0, 0);
    passwordField->setLayout(password);
    add("lbSitePassword", passwordField);
    // The cast holds because add() always makes the caption as a QLabel.
    static_cast<QLabel*>(form->labelForField(passwordField))->setBuddy(edSitePassword);
    // The caption is not the field's sibling, so it does not name it by itself.
    access::Compose(edSitePassword, nullptr, {form->labelForField(passwordField)});
    add("lbSiteCheckDays", edSiteCheckDays);
    add("lbSiteCheckWindow", edSiteCheckWindow);

    // The first-version row is built only when a chooser is given. With none, templateFile stays
    // as it was.
    if (chooseTemplate) {
        btnSiteTemplate = new QPushButton(Text("btnSiteTemplate"));
        btnSiteTemplate->setObjectName(QStringLiteral("btnSiteTemplate"));
        lbSiteTemplate = new QLabel(Text("txtNoTemplate"));
        lbSiteTemplate->setObjectName(QStringLiteral("lbSiteTemplate"));
        lbSiteTemplate->setTextFormat(Qt::PlainText);
        connect(btnSiteTemplate, &QPushButton::clicked, this, [this, chooseTemplate] {
            const QString file = chooseTemplate();
            // An empty answer means the choice was given up, so any earlier file stays chosen.
            if (file.isEmpty()) return;
            templateFile = file;
            lbSiteTemplate->setText(QFileInfo(file).fileName());
            // A site named after its file, unless the user named it.
            if (edSiteName->text().trimmed().isEmpty()) edSiteName->setText(QFileInfo(file).completeBaseName());
        });
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(lbSiteTemplate, 1);
        row->addWidget(btnSiteTemplate);
        auto* field = new QWidget;
        field->setLayout(row);
        add("lbSiteFirstVersion", field);
    }

    btnSiteOk = new QPushButton(isNew ? Text("btnCreateSite") : Text("btnSaveSite"));
    btnSiteOk->setObjectName(QStringLiteral("btnSiteOk"));
    // Enter in any line edit presses this button.
    btnSiteOk->setDefault(true);
    btnSiteCancel = new QPushButton(Text("btnCancel"));
    btnSiteCancel->setObjectName(QStringLiteral("btnSiteCancel"));
    connect(btnSiteOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSiteCancel, &QPushButton::clicked, this, &QDialog::reject);
    // No name, no site; no time of day that cannot be read: the button
    // says so before the store would.
    const auto update = [this] {
        const bool windowRead = CheckWindowProblem(edSiteCheckWindow->text()).isEmpty();
        btnSiteOk->setEnabled(!edSiteName->text().trimmed().isEmpty() && windowRead);
        // The store's own word on the last try stays until the next.
        if (!windowRead) ShowProblem(Text("txtCheckWindowProblem"));
        else if (lbSiteProblem->text() == Text("txtCheckWindowProblem")) ShowProblem(QString());
    };
    connect(edSiteName, &QLineEdit::textChanged, this, update);
    connect(edSiteCheckWindow, &QLineEdit::textChanged, this, update);
    // Run once at the start so a new site with no name opens with the accept button disabled.
    update();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSiteOk);
    buttons->addWidget(btnSiteCancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(lbSiteProblem);
    column->addLayout(buttons);
    // The dialog is 520 pixels wide, and its height is what the layout asks for.
    resize(520, sizeHint().height());
    edSiteName->setFocus();
    // A screen reader names each field by the caption before it.
    access::TieCaptions(this);
}

SiteDetails SiteDialog::Details() const {
    // The values go in the member order of SiteDetails, so this list has to follow any change to
    // that order. Name, phone, port, account and window are trimmed. Customer, address, contact,
    // notes and password are kept as typed.
    return {edSiteName->text().trimmed(), edSiteCustomer->text(), edSiteAddress->text(), edSiteContact->text(),
            edSiteNotes->toPlainText(),   edSitePhone->text().trimmed(), edSitePort->text().trimmed(),
            edSiteAccount->text().trimmed(), edSitePassword->text(), edSiteCheckDays->value(),
            edSiteCheckWindow->text().trimmed()};
}

// An empty text hides the line, so no blank space is left above the buttons.
void SiteDialog::ShowProblem(const QString& problem) {
    lbSiteProblem->setText(problem);
    lbSiteProblem->setVisible(!problem.isEmpty());
}

}  // namespace varnex
