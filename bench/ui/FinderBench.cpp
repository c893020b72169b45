// One keystroke in the settings page's search, on the full window: the text
// changes, the rows are matched and hidden or shown, and the page is laid out
// again before the next event is handled, as a user sees it. Each run types a
// word one letter at a time and clears it, in a language with diacritics.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <memory>

#include "ui/Batch.h"
#include "ui/MainController.h"

namespace {

using namespace varnex;

struct Window {
    Window() : controller(none) {
        controller.execUsbConnectWindow = [](QDialog&) {};
        controller.window.show();
        QApplication::processEvents();
    }
    void Type(const QString& text) {
        controller.window.edFind->setText(text);
        // The layouts the change asked for, as the event loop would run them.
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    NoHidBackend none;
    MainController controller;
};

void SearchKeystroke(benchmark::State& state, const char* language, const char* word) {
    Window window;
    window.controller.languageManager.SelectLanguage(QString::fromLatin1(language));
    const QString text = QString::fromUtf8(word);
    qsizetype typed = 0;
    for (auto _ : state) {
        // Each step is one keystroke: a letter more, or the field cleared.
        typed = typed == text.size() ? 0 : typed + 1;
        window.Type(text.left(typed));
    }
}

BENCHMARK_CAPTURE(SearchKeystroke, english, "en", "temperature")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchKeystroke, hungarian, "hu", "riasztás")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
