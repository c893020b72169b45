#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;

namespace varnex {

class MainController;

// The window's menu bar, as a desktop program has one. An entry that stands
// for a button presses that button, so it does exactly what the button does,
// and is enabled and shown with it; each has the desktop's standard key
// where there is one. Texts follow the window's language.
class MainMenus : public QObject {
    Q_OBJECT
public:
    explicit MainMenus(MainController& controller);

    // The last files opened or saved, newest first, at most kRecent; kept
    // between runs. A file is put first when it opens or is saved.
    static constexpr int kRecent = 10;
    QStringList RecentFiles() const;
    void NoteRecent(const QString& path);

    QMenu* fileMenu = nullptr;
    QMenu* recentMenu = nullptr;
    QMenu* moduleMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* openAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* saveAsAction = nullptr;
    QAction* compareAction = nullptr;
    QAction* reportAction = nullptr;
    QAction* printAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* readAction = nullptr;
    QAction* writeAction = nullptr;
    QAction* writeChangesAction = nullptr;
    QAction* verifyAction = nullptr;
    QAction* cancelAction = nullptr;
    QAction* findAction = nullptr;
    QAction* revertAllAction = nullptr;
    QAction* manualAction = nullptr;
    QAction* aboutAction = nullptr;

    // What About says: the program, its version, its licence and the
    // libraries it is built on.
    static QString AboutText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* Mirror(QMenu* menu, QPushButton* button, const char* key);
    void Retranslate();
    void FillRecent();

    MainController& controller;
    // Each entry that stands for a button, with its button and its text's key.
    struct Mirrored {
        QAction* action;
        QPushButton* button;
        const char* key;
    };
    std::vector<Mirrored> m_mirrored;
};

}  // namespace varnex
