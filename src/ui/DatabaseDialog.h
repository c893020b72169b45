#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace varnex {

// Where the site book is kept: a file on this computer, or a team's
// PostgreSQL server. A server's password is never asked or kept here.
class DatabaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseDialog(const QString& where, const QStringList& checkModems = {}, QWidget* parent = nullptr);
    // The file or the server's address chosen.
    QString Where() const;
    // The modem ports for unattended checks, as given.
    QStringList CheckModems() const;
    void ShowProblem(const QString& problem);

    QRadioButton* rbSiteBookFile = nullptr;
    QLineEdit* edSiteBookFile = nullptr;
    QPushButton* btnSiteBookBrowse = nullptr;
    QRadioButton* rbSiteBookServer = nullptr;
    QLineEdit* edSiteBookServer = nullptr;
    QLabel* lbSiteBookHint = nullptr;
    QLabel* lbSiteBookProblem = nullptr;
    QLineEdit* edCheckModems = nullptr;
    QPushButton* btnSiteBookOk = nullptr;
    QPushButton* btnSiteBookCancel = nullptr;
};

}  // namespace varnex
