#pragma once
#include <QDialog>

#include "sites/SiteStore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace varnex {

// A site's details, to make a new site or change one. The password is
// hidden unless "Show" is ticked.
class SiteDialog : public QDialog {
    Q_OBJECT
public:
    explicit SiteDialog(const SiteDetails& details, bool isNew, QWidget* parent = nullptr);
    SiteDetails Details() const;
    // Says why the details were not taken (a name in use, none at all).
    void ShowProblem(const QString& problem);

    QLineEdit* edSiteName = nullptr;
    QLineEdit* edSiteCustomer = nullptr;
    QLineEdit* edSiteAddress = nullptr;
    QLineEdit* edSiteContact = nullptr;
    QPlainTextEdit* edSiteNotes = nullptr;
    QLineEdit* edSitePhone = nullptr;
    QLineEdit* edSitePort = nullptr;
    QLineEdit* edSiteAccount = nullptr;
    QLineEdit* edSitePassword = nullptr;
    QCheckBox* cbShowPassword = nullptr;
    QLabel* lbSiteProblem = nullptr;
    QPushButton* btnSiteOk = nullptr;
    QPushButton* btnSiteCancel = nullptr;
};

}  // namespace varnex
