#pragma once
#include <QDialog>
#include <QStringList>
#include <vector>

class QPushButton;
class QTableWidget;

namespace varnex {

// A question about a list of settings: a sentence, a table with a row per
// setting, and a row of buttons, one of them the default. Used before a
// write, to list what is not valid and to review what will be sent.
class SettingsListWindow : public QDialog {
    Q_OBJECT
public:
    struct Choice {
        QString text;
        QString name;  // objectName of its button
        bool isDefault = false;
    };
    SettingsListWindow(const QString& title, const QString& intro, const QStringList& headers,
                       const std::vector<QStringList>& rows, const std::vector<Choice>& choices,
                       QWidget* parent = nullptr);

    // The button pressed, by its index among the choices; -1 when the window
    // was closed without one (Escape).
    int Chosen() const { return m_chosen; }
    void Choose(int index);

    QTableWidget* table = nullptr;
    std::vector<QPushButton*> buttons;

private:
    int m_chosen = -1;
};

}  // namespace varnex
