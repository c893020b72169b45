#pragma once
#include <QDialog>
#include <vector>

#include "params/ControlDesc.h"
#include "sites/SiteStore.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace varnex {

// Two versions of a site's configuration side by side: only the settings
// that differ, each with its caption in the window's language and both
// values as the window shows them.
class VersionsWindow : public QDialog {
    Q_OBJECT
public:
    VersionsWindow(const ControlDescList& parameters, const std::vector<ConfigurationDifference>& differences,
                   const QString& nameA, const QString& nameB, QWidget* parent = nullptr);
    void Filter(const QString& text);

    QLineEdit* edVersionsFilter = nullptr;
    QTableWidget* tblVersions = nullptr;
    QPushButton* btnVersionsClose = nullptr;
};

}  // namespace varnex
