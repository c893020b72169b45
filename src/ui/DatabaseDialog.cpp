/*
 * Builds a dialog that chooses where the site book is kept, a file path or a server address, and
 * which modem ports the unattended checks use. The constructor fills both location fields from the
 * one `where` it gets: if SiteStore reads it as a server, the server field takes it and the file
 * field gets the default path; otherwise the file field takes it and the server field starts
 * empty. The radio buttons enable only their own field, and Where reads back the checked one.
 * ShowProblem shows a message below the fields, which stays hidden until it is called.
 */
#include "ui/DatabaseDialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "lang/Texts.h"
#include "sites/SiteStore.h"
#include "ui/Accessibility.h"

namespace varnex {

DatabaseDialog::DatabaseDialog(const QString& where, const QStringList& checkModems, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DatabaseDialog"));
    setWindowTitle(Text("txtSiteBookTitle"));
    // Whether `where` names a server is decided once, here; it picks both the fields' contents and
    // the button checked below.
    const bool server = SiteStore::IsServer(where);
    rbSiteBookFile = new QRadioButton(Text("rbSiteBookFile"));
    rbSiteBookFile->setObjectName(QStringLiteral("rbSiteBookFile"));
    // The file field always holds a path, so switching from a server back to a file still offers
    // one.
    edSiteBookFile = new QLineEdit(server ? SiteStore::DefaultPath() : where);
    edSiteBookFile->setObjectName(QStringLiteral("edSiteBookFile"));
    edSiteBookFile->setAccessibleName(Text("rbSiteBookFile"));
    btnSiteBookBrowse = new QPushButton(Text("btnSiteBookBrowse"));
    btnSiteBookBrowse->setObjectName(QStringLiteral("btnSiteBookBrowse"));
    rbSiteBookServer = new QRadioButton(Text("rbSiteBookServer"));
    rbSiteBookServer->setObjectName(QStringLiteral("rbSiteBookServer"));
    edSiteBookServer = new QLineEdit(server ? where : QString());
    edSiteBookServer->setObjectName(QStringLiteral("edSiteBookServer"));
    edSiteBookServer->setPlaceholderText(QStringLiteral("postgresql://server/sites  \u00b7  service=sites"));
    edSiteBookServer->setAccessibleName(Text("rbSiteBookServer"));
    lbSiteBookHint = new QLabel(Text("txtSiteBookServerHint"));
    lbSiteBookHint->setObjectName(QStringLiteral("lbSiteBookHint"));
    lbSiteBookHint->setWordWrap(true);
    lbSiteBookProblem = new QLabel;
    lbSiteBookProblem->setObjectName(QStringLiteral("lbSiteBookProblem"));
    // Plain text, so a problem message is shown as it is written and never read as markup.
    lbSiteBookProblem->setTextFormat(Qt::PlainText);
    lbSiteBookProblem->setWordWrap(true);
    lbSiteBookProblem->hide();
    (server ? rbSiteBookServer : rbSiteBookFile)->setChecked(true);

    // Only the server button's toggled is connected, but the two buttons are exclusive, so it
    // fires whichever is picked. The first call below sets the fields before any toggle.
    const auto follow = [this] {
        const bool onServer = rbSiteBookServer->isChecked();
        edSiteBookServer->setEnabled(onServer);
        edSiteBookFile->setEnabled(!onServer);
        btnSiteBookBrowse->setEnabled(!onServer);
    };
    connect(rbSiteBookServer, &QRadioButton::toggled, this, follow);
    follow();
    connect(btnSiteBookBrowse, &QPushButton::clicked, this, [this] {
        // A save dialog, so a file that does not exist yet can be named; picking an existing one
        // asks no overwrite question. It opens at the field's current path.
        const QString file = QFileDialog::getSaveFileName(this, Text("rbSiteBookFile"), edSiteBookFile->text(),
                                                          QString(), nullptr, QFileDialog::DontConfirmOverwrite);
        // Cancel gives an empty name, and the field keeps its text.
        if (!file.isEmpty()) edSiteBookFile->setText(file);
    });

    // The file row puts the field and Browse side by side; every other row spans both columns.
    auto* grid = new QGridLayout;
    grid->addWidget(rbSiteBookFile, 0, 0, 1, 2);
    grid->addWidget(edSiteBookFile, 1, 0);
    grid->addWidget(btnSiteBookBrowse, 1, 1);
    grid->addWidget(rbSiteBookServer, 2, 0, 1, 2);
    grid->addWidget(edSiteBookServer, 3, 0, 1, 2);
    grid->addWidget(lbSiteBookHint, 4, 0, 1, 2);
    // The modems the unattended checks call on belong to this computer, as
    // the book's choice does.
    edCheckModems = new QLineEdit(checkModems.join(QLatin1Char(' ')));
    edCheckModems->setObjectName(QStringLiteral("edCheckModems"));
    // An example shown only while the field is empty.
    edCheckModems->setPlaceholderText(QStringLiteral("/dev/ttyUSB0 /dev/ttyUSB1"));
    auto* modemsLabel = new QLabel(Text("lbCheckModems"));
    modemsLabel->setObjectName(QStringLiteral("lbCheckModems"));
    // The label's shortcut key moves the focus to the field.
    modemsLabel->setBuddy(edCheckModems);
    auto* modemsHint = new QLabel(Text("txtCheckModemsHint"));
    modemsHint->setObjectName(QStringLiteral("lbCheckModemsHint"));
    modemsHint->setWordWrap(true);
    grid->addWidget(modemsLabel, 5, 0, 1, 2);
    grid->addWidget(edCheckModems, 6, 0, 1, 2);
    grid->addWidget(modemsHint, 7, 0, 1, 2);
    // Only column 0 stretches, so Browse keeps its own width.
    grid->setColumnStretch(0, 1);

    btnSiteBookOk = new QPushButton(Text("btnUseSiteBook"));
    btnSiteBookOk->setObjectName(QStringLiteral("btnSiteBookOk"));
    // Enter accepts the dialog.
    btnSiteBookOk->setDefault(true);
    btnSiteBookCancel = new QPushButton(Text("btnCancel"));
    btnSiteBookCancel->setObjectName(QStringLiteral("btnSiteBookCancel"));
    connect(btnSiteBookOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSiteBookCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSiteBookOk);
    buttons->addWidget(btnSiteBookCancel);

    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(lbSiteBookProblem);
    column->addStretch(1);
    column->addLayout(buttons);
    // The width is fixed at 520; the height is what the layout needs.
    resize(520, sizeHint().height());
    // A screen reader names each field by the caption before it.
    access::TieCaptions(this);
}

QString DatabaseDialog::Where() const {
    // Only the checked choice counts, trimmed; the other field's text is ignored.
    return (rbSiteBookServer->isChecked() ? edSiteBookServer : edSiteBookFile)->text().trimmed();
}

QStringList DatabaseDialog::CheckModems() const {
    // Any run of spaces, commas or semicolons separates ports, and empty pieces are dropped. For
    // example "a, b;;c" gives a, b and c, and an empty field gives an empty list.
    return edCheckModems->text().split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
}

void DatabaseDialog::ShowProblem(const QString& problem) {
    // Each call replaces the earlier message; the label stays visible afterwards.
    lbSiteBookProblem->setText(problem);
    lbSiteBookProblem->show();
}

}  // namespace varnex
