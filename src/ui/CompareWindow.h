#pragma once
#include <QDialog>
#include <vector>

#include "params/SettingsRules.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace varnex {

// Lists the settings whose value in a settings file differs from the window,
// each with a box to tick: its caption, key, and both values as the window
// shows them. "Take selected" accepts with the ticked ones, Cancel takes none.
class CompareWindow : public QDialog {
    Q_OBJECT
public:
    CompareWindow(const std::vector<FileDifference>& differences, const QString& fileName, QWidget* parent = nullptr);

    // The ticked differences, in the order given.
    std::vector<FileDifference> Chosen() const;
    void SelectAll(bool ticked);
    // Shows only the rows whose caption, key or values hold the text.
    void Filter(const QString& text);

    QLineEdit* edCompareFilter = nullptr;
    QTableWidget* tblCompare = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
    QPushButton* btnTakeSelected = nullptr;
    QPushButton* btnCompareCancel = nullptr;

private:
    void UpdateTake();
    std::vector<FileDifference> m_differences;
};

}  // namespace varnex
