#pragma once
#include <QDialog>
#include <functional>

#include "sites/SiteStore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QPlainTextEdit;
class QPushButton;

namespace varnex {

// A site's details, to make a new site or change one. The password is
// hidden unless "Show" is ticked.
class SiteDialog : public QDialog {
    Q_OBJECT
public:
    // `chooseTemplate`, for a new site: asks for a settings file whose
    // configuration is to be the site's first version.
    SiteDialog(const SiteDetails& details, bool isNew, QWidget* parent = nullptr,
               std::function<QString()> chooseTemplate = nullptr);
    SiteDetails Details() const;
    // Shows these details in place of those typed (a reload of what another
    // operator saved).
    void SetDetails(const SiteDetails& details);
    // The settings file chosen as the first version; empty for none.
    QString TemplateFile() const { return templateFile; }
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
    QSpinBox* edSiteCheckDays = nullptr;
    QLineEdit* edSiteCheckWindow = nullptr;
    QCheckBox* cbShowPassword = nullptr;
    QLabel* lbSiteProblem = nullptr;
    QPushButton* btnSiteTemplate = nullptr;
    QLabel* lbSiteTemplate = nullptr;
    QPushButton* btnSiteOk = nullptr;
    QPushButton* btnSiteCancel = nullptr;

private:
    QString templateFile;
};

}  // namespace varnex
