// A full read of the 205 settings through the window, over the simulated
// module, in Hungarian: with no language file, and with a hu.ini of 1 MiB
// (every Hungarian text, then comment lines up to the size limit). Every
// sentence the read shows comes through the window's text source, so what a
// language file costs per sentence shows here. Processor time of the whole
// process (the reader and the module's threads included); `opens` counts the
// times the language file was opened during a read (inotify).
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "lang/LanguageFile.h"
#include "lang/Translations.h"
#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "support/Pump.h"
#include "ui/MainController.h"
#include "ui/PwdForm.h"

namespace {

using namespace varnex;

QByteArray HungarianFileOf(std::size_t size) {
    QByteArray bytes = "[Language]\nLanguage=Magyar (file)\n";
    for (const TranslationEntry& entry : HungarianTable().entries) {
        if (entry.key == "Language") continue;
        QByteArray text(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
        bytes += QByteArray(entry.key.data(), static_cast<qsizetype>(entry.key.size())) + "=" +
                 text.replace("\r", "\\r") + "\n";
    }
    const QByteArray filler = "; " + QByteArray(98, 'x') + "\n";
    while (bytes.size() + filler.size() <= static_cast<qsizetype>(size)) bytes += filler;
    return bytes;
}

// Counts the opens of one file.
class OpenCounter {
public:
    explicit OpenCounter(const QString& path) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Closes too: inotify merges an event into an identical one still
        // unread, and an open and a close alternate.
        if (fd >= 0) inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter() {
        if (fd >= 0) ::close(fd);
    }
    // The opens since the last call.
    long Take() {
        long n = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return n;
    }

private:
    int fd;
};

struct Window {
    explicit Window(bool withFile) : previous(QDir::currentPath()) {
        QDir::setCurrent(dir.path());
        if (withFile) {
            QFile file(dir.filePath("hu.ini"));
            if (file.open(QIODevice::WriteOnly)) file.write(HungarianFileOf(kMaxLanguageFileBytes));
        }
        backend = std::make_unique<sim::SimulatedHidBackend>(module, true);
        controller = std::make_unique<MainController>(*backend);
        controller->execPasswordWindow = [](QDialog& d) { static_cast<TPwdForm&>(d).btPasswAction->click(); };
        controller->languageManager.SelectLanguage(QStringLiteral("hu"));
        testing::PumpUntil([this] { return controller->session.LoggedIn(); }, 5000);
    }
    ~Window() {
        controller.reset();
        backend.reset();
        QDir::setCurrent(previous);
    }
    QTemporaryDir dir;
    QString previous;
    sim::ModuleSimulator module;
    std::unique_ptr<sim::SimulatedHidBackend> backend;
    std::unique_ptr<MainController> controller;
};

void Read(benchmark::State& state, bool withFile) {
    Window window(withFile);
    if (!window.controller->session.LoggedIn()) {
        state.SkipWithError("no login");
        return;
    }
    OpenCounter opens(window.dir.filePath("hu.ini"));
    opens.Take();
    long opened = 0;
    for (auto _ : state) {
        window.controller->operations.Read();
        if (!window.controller->operations.Transfer().complete) {
            state.SkipWithError("read incomplete");
            return;
        }
        opened += opens.Take();
    }
    state.counters["opens"] = static_cast<double>(opened) / static_cast<double>(state.iterations());
    state.counters["file_bytes"] = withFile ? static_cast<double>(QFile(window.dir.filePath("hu.ini")).size()) : 0;
}

BENCHMARK_CAPTURE(Read, without_language_file, false)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, with_1MiB_language_file, true)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The language chosen here must not become the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
