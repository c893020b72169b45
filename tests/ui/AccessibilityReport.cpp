// Test-only helper: what a screen reader finds on each page of the main
// window and in the password window, over the simulated module: the
// controls it reaches, those without a name, those it cannot tell apart,
// and the fields not tied to their label. Usage: a11y_report [--list | --names].
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "support/AccessibilityAudit.h"
#include "support/Pump.h"
#include "ui/MainController.h"
#include "ui/PwdForm.h"

using namespace varnex;

namespace {
// Sums of every Report call's counts, printed as the "all" line once the window's pages are done.
testing::AccessibilityAudit total;

// Set from --names in main; Report reads it to print every control reached, not only the faulty
// ones.
bool names = false;

// Audits the widget tree under root, prints its counts on one line, and adds them to total. With
// list set, each finding follows with its problem and where it sits.
void Report(const char* what, QWidget* root, bool list) {
    const testing::AccessibilityAudit a = testing::Audit(root);
    std::printf("%-16s %4d reached, %4d without a name, %3d not told apart, %3d of %3d fields without a label\n",
                what, a.interactive, a.unnamed, a.duplicated, a.unlabelled, a.fields);
    total.interactive += a.interactive;
    total.unnamed += a.unnamed;
    total.duplicated += a.duplicated;
    total.fields += a.fields;
    total.unlabelled += a.unlabelled;
    if (names)
        for (const auto& f : a.reached)
            std::printf("    %s \"%s\" (%s) [%s]\n", qPrintable(f.role), qPrintable(f.name), qPrintable(f.object),
                        qPrintable(f.description));
    if (list)
        for (const auto& f : a.findings)
            std::printf("    %s: %s \"%s\" (%s) in %s\n", qPrintable(f.problem), qPrintable(f.role),
                        qPrintable(f.name), qPrintable(f.object), qPrintable(f.where));
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Only the first argument is looked at, so --list and --names cannot be given together.
    const bool list = argc > 1 && QByteArray(argv[1]) == "--list";
    names = argc > 1 && QByteArray(argv[1]) == "--names";
    // A temporary data folder, with test mode on, keeps the user's stored data out of the run.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    sim::ModuleSimulator module;
    sim::SimulatedHidBackend backend(module, false);
    MainController controller(backend);
    // The password window is audited while shown, then confirmed so the login goes on.
    controller.execPasswordWindow = [list](QDialog& d) {
        d.show();
        testing::PumpFor(100);
        Report("password window", &d, list);
        static_cast<TPwdForm&>(d).btPasswAction->click();
    };
    controller.execUsbConnectWindow = [](QDialog&) {};
    controller.window.resize(1000, 720);
    controller.window.show();
    backend.Plug();
    // The pages are audited next whether or not the login has finished within the limit.
    testing::PumpUntil([&] { return controller.session.LoggedIn(); }, 10000);
    QTabWidget* pages = controller.window.PageControl1;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // Gives the newly selected page time to lay out and fill before it is audited.
        testing::PumpFor(200);
        Report(qPrintable(pages->tabText(i)), &controller.window, list);
    }
    std::printf("%-16s %4d reached, %4d without a name, %3d not told apart, %3d of %3d fields without a label\n",
                "all", total.interactive, total.unnamed, total.duplicated, total.unlabelled, total.fields);
    // The counts are a report only: the exit status is 0 whatever they are.
    return 0;
}
