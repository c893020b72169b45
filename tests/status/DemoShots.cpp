// Test-only helper: starts the window over a lively simulated module, as the
// demo does, opens the status page and then the log page as a user would,
// and saves each after a few seconds. Usage: status_shots OUTDIR [CODE]: with
// a language code, the window speaks that language and the settings page
// (after a read) and the status page are saved as settings-page-CODE.png and
// status-page-CODE.png; without one, the settings page after a read is saved
// as settings-page.png, the same page with three changes
// marked is saved as changed-settings.png, a search as search.png, the focus
// moved by arrows in the notification grid as keyboard-focus.png, the File
// menu open as menus.png, and the
// comparison with a file as compare.png, the status page after a minute of
// live refresh as status-page.png and the configuration report as report.pdf.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>

#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "status/StatusPageBehaviour.h"
#include "ui/CompareWindow.h"
#include "ui/MainController.h"
#include "ui/MainMenus.h"
#include "ui/PwdForm.h"

namespace {
bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);  // the stored language is not the user's
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString code = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(dir);

    varnex::sim::ModuleSimulator module;
    module.SetLogInterval(1500ms);
    module.SetLively(true);
    varnex::sim::SimulatedHidBackend backend(module, false);
    varnex::MainController controller(backend);
    varnex::WindowStatusPage statusPage(controller);
    // The two windows a user clicks through at start.
    controller.execUsbConnectWindow = [](QDialog&) {};
    controller.execPasswordWindow = [](QDialog& d) { static_cast<varnex::TPwdForm&>(d).btPasswAction->click(); };
    // Tall enough for all seven groups of the status page.
    controller.window.resize(varnex::TFormMain::kInitialWidth, 760);
    controller.window.show();
    // As wide as the first start makes it: every SMS text whole.
    controller.window.resize(controller.window.SizeShowingTexts().width(), 760);
    QTimer::singleShot(1000, [&] { backend.Plug(); });
    if (!PumpUntil([&] { return controller.session.LoggedIn() && module.Level() == 2; }, 10000)) qFatal("no login");

    auto& window = controller.window;
    // As the user picks it in the selector; English unless asked, whatever
    // an earlier run stored.
    for (int i = 0; i < controller.languages.size(); ++i)
        if (controller.languages.at(i).code == (code.isEmpty() ? QStringLiteral("en") : code))
            window.cbLanguage->setCurrentIndex(i);
    window.cbLanguageChange();
    if (!code.isEmpty()) {
        window.btnRead->click();
        PumpUntil([] { return false; }, 500);
        window.grab().save(dir + QStringLiteral("/settings-page-%1.png").arg(code));
    }
    if (code.isEmpty()) {
        window.btnRead->click();
        PumpUntil([] { return false; }, 500);
        window.grab().save(dir + QStringLiteral("/settings-page.png"));
        // Three edits after the read, marked against what the module holds.
        window.findChild<QLineEdit*>(QStringLiteral("EditPhoneNumber2"))->setText(QStringLiteral("+36301234567"));
        window.findChild<QComboBox*>(QStringLiteral("cmbACK2"))->setCurrentIndex(1);
        window.findChild<QCheckBox*>(QStringLiteral("cbSMSfw"))->toggle();
        PumpUntil([] { return false; }, 500);
        window.grab().save(dir + QStringLiteral("/changed-settings.png"));

        // Two values the module does not take, and the list a write shows
        // before it sends anything.
        window.findChild<QWidget*>(QStringLiteral("seAlarmMax"))->findChild<QLineEdit*>()->setText(QStringLiteral("99"));
        window.findChild<QLineEdit*>(QStringLiteral("EditPhoneNumber3"))->setText(QStringLiteral("+36 30 123 4567"));
        controller.execListWindow = [&](QDialog& d) {
            d.resize(760, 200);
            d.show();
            PumpUntil([] { return false; }, 500);
            d.grab().save(dir + QStringLiteral("/invalid-settings.png"));
        };
        window.btnWriteChanges->click();
        controller.execListWindow = [](QDialog& d) { d.exec(); };
        // The same page under a dark palette: the edited fields keep its
        // colours, the invalid ones are red behind dark text.
        const QPalette light = QApplication::palette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 48));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(55, 55, 58));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(38, 100, 200));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
        dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        QApplication::setPalette(dark);
        PumpUntil([] { return false; }, 500);
        window.grab().save(dir + QStringLiteral("/dark-palette.png"));
        QApplication::setPalette(light);

        // The search, narrowed to what a word finds.
        window.edFind->setText(QStringLiteral("temperature"));
        PumpUntil([] { return false; }, 500);
        window.grab().save(dir + QStringLiteral("/search.png"));
        window.edFind->clear();

        // The keyboard in the notification grid: one Tab stop, the arrows
        // within it, the focus in sight.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        window.findChild<QCheckBox*>(QStringLiteral("cbEvent3T1"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        PumpUntil([] { return false; }, 500);
        window.grab().save(dir + QStringLiteral("/keyboard-focus.png"));
        window.setFocus();

        // The File menu open over the window, its recent files beside it.
        if (controller.menus) {
            const QString recent = dir + QStringLiteral("/site.ini");
            controller.operations.Save(recent);
            QMenuBar* bar = window.menuBar();
            QMenu* file = controller.menus->fileMenu;
            file->popup(window.mapToGlobal(bar->actionGeometry(file->menuAction()).bottomLeft() + bar->pos()));
            PumpUntil([] { return false; }, 300);
            file->setActiveAction(controller.menus->recentMenu->menuAction());
            controller.menus->recentMenu->popup(
                file->mapToGlobal(file->actionGeometry(controller.menus->recentMenu->menuAction()).topRight()));
            PumpUntil([] { return false; }, 300);
            QImage shot = window.grab().toImage();
            QPainter painter(&shot);
            for (QMenu* menu : {file, controller.menus->recentMenu})
                painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
            painter.end();
            shot.save(dir + QStringLiteral("/menus.png"));
            controller.menus->recentMenu->hide();
            file->hide();
            QFile::remove(recent);
        }

        // A site's file compared with the window, two differences ticked.
        const QString site = dir + QStringLiteral("/site.ini");
        window.findChild<QLineEdit*>(QStringLiteral("edSMS1"))->setText(QString::fromUtf8("Riaszt\u00E1s: bej\u00E1rat"));
        window.findChild<QComboBox*>(QStringLiteral("cmbACK1"))->setCurrentIndex(2);
        window.findChild<QLineEdit*>(QStringLiteral("EditPhoneNumber1"))->setText(QStringLiteral("+36209876543"));
        controller.operations.Save(site);
        controller.operations.Read();
        controller.execCompareWindow = [&](QDialog& d) {
            auto& compare = static_cast<varnex::CompareWindow&>(d);
            compare.tblCompare->item(0, 0)->setCheckState(Qt::Checked);
            compare.tblCompare->item(2, 0)->setCheckState(Qt::Checked);
            compare.resize(900, 300);
            compare.show();
            PumpUntil([] { return false; }, 500);
            compare.grab().save(dir + QStringLiteral("/compare.png"));
            return static_cast<int>(QDialog::Rejected);
        };
        controller.CompareWithFile(site);
        QFile::remove(site);
        controller.ShowOutcome(QString());
    }
    window.PageControl1->setCurrentIndex(varnex::TFormMain::kStatusPage);
    // A minute of the live refresh, so the charts have something to show.
    PumpUntil([] { return false; }, code.isEmpty() ? 60000 : 5000);
    if (!code.isEmpty()) {
        window.grab().save(dir + QStringLiteral("/status-page-%1.png").arg(code));
        return 0;
    }
    window.grab().save(dir + QStringLiteral("/status-page.png"));
    // The report, with the version the status page learnt and one change marked.
    window.findChild<QLineEdit*>(QStringLiteral("EditPhoneNumber2"))->setText(QStringLiteral("+36301234567"));
    controller.SaveReport(dir + QStringLiteral("/report.pdf"));

    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    window.PageControl1->setCurrentIndex(varnex::TFormMain::kLogPage);
    PumpUntil([] { return false; }, 8000);
    window.grab().save(dir + QStringLiteral("/log-page.png"));
    return 0;
}
