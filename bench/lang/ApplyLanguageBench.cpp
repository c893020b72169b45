// Time of one language change over a window the size of the main window:
// every parameter and status control plus a control for every text key.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

#include "lang/LangMan.h"
#include "params/Catalogue.h"
#include "params/ControlDesc.h"
#include "widgets/RadioGroup.h"

namespace {

using namespace varnex;

// Chooses the widget class from the key's prefix: for example "cmbSpeed" gives a QComboBox, "gG…"
// a QGroupBox, and any key with none of the listed prefixes gets a QLabel.
QWidget* MakeKeyControl(const QString& key, QWidget* parent) {
    QWidget* w = nullptr;
    if (key.startsWith("cmb")) w = new QComboBox(parent);
    else if (key.startsWith("gb") || key.startsWith("gG")) w = new QGroupBox(parent);
    else if (key.startsWith("bt")) w = new QPushButton(parent);
    else if (key.startsWith("cb")) w = new QCheckBox(parent);
    else if (key.startsWith("rb")) w = new QRadioButton(parent);
    else w = new QLabel(parent);
    // The object name is set to the key so that a lookup by name reaches this control.
    w->setObjectName(key);
    return w;
}

// Builds a widget tree under root: a tab control with four pages holding the catalogue's parameter
// and status controls, log memos, a control for each remaining text key, and the extra named
// controls.
struct Window {
    Window() : root(std::make_unique<QWidget>()) {
        auto* pages = new QTabWidget(root.get());
        pages->setObjectName("PageControl1");
        QWidget* page[4];
        const char* pageNames[] = {"tsSettings", "tsStatus", "tsLog", "TabSheet1"};
        for (int i = 0; i < 4; ++i) {
            page[i] = new QWidget;
            page[i]->setObjectName(pageNames[i]);
            pages->addTab(page[i], pageNames[i]);
        }
        // Parameter controls go on the first page and status controls on the second.
        for (const ParamDef& def : ParameterCatalogue()) CreateCatalogueControl(def, page[0]);
        for (const StatusDef& def : StatusCatalogue()) CreateStatusControl(def, page[1]);
        for (const char* memo : {"MemoLog1", "MemoLog2", "MemoLog3"}) (new QPlainTextEdit(page[2]))->setObjectName(memo);
        for (const TranslationEntry& entry : EnglishTable().entries) {
            const QString key = QString::fromUtf8(entry.key.data(), static_cast<qsizetype>(entry.key.size()));
            // Skips "Language", the txt and ts keys, and any key that already names a widget in
            // the tree, so each key gets at most one control.
            if (key == "Language" || key.startsWith("txt") || key.startsWith("ts") ||
                root->findChild<QWidget*>(key))
                continue;
            // Keys starting with lbVi or lbGsm are placed on the status page; every other key goes
            // on the settings page.
            MakeKeyControl(key, key.startsWith("lbVi") || key.startsWith("lbGsm") ? page[1] : page[0]);
        }
        // The radio groups and the unnamed-key captions of the real window.
        for (const char* name : {"rgIN1", "rgIN2"}) {
            auto* group = new RadioGroup(page[0]);
            group->setObjectName(name);
            group->setItems({"NO", "NC", "CA"});
        }
        // Adds 50 labels, lbCaption1 to lbCaption50.
        for (int i = 1; i <= 50; ++i) (new QLabel(page[0]))->setObjectName(QString("lbCaption%1").arg(i));
        (new QComboBox(root.get()))->setObjectName("cbLanguage");
    }
    // Every widget is parented, directly or through the tab pages, to root, so destroying root
    // frees the whole tree.
    std::unique_ptr<QWidget> root;
};

// A full language file: every key of a built-in table, as a translator
// would write it, plus the names of a few controls without built-in keys.
QByteArray FileFor(const TranslationTable& table, const char* language) {
    // The file begins with a UTF-8 byte order mark, a comment line and the [Language] section
    // header.
    QByteArray bytes = "\xEF\xBB\xBF; benchmark language\n[Language]\n";
    for (const TranslationEntry& entry : table.entries) {
        QByteArray text(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
        // The Language entry gets the given display name, such as "Magyar (file)", in place of the
        // table's text.
        if (entry.key == "Language") text = language;
        // Carriage returns are written as the two characters \r so that each entry stays on one
        // line.
        bytes += QByteArray(entry.key.data(), static_cast<qsizetype>(entry.key.size())) + " = " +
                 text.replace("\r", "\\r") + "\n";
    }
    // Two entries for controls that have no key in the built-in tables.
    bytes += "TabSheet1=Modem\nrgIN1=IN1\n";
    return bytes;
}

class Fixture {
public:
    // The old working directory is kept so that the destructor can restore it. The language files
    // are written into the temporary folder, now the current directory, before the manager is
    // constructed.
    explicit Fixture(bool withFiles) : m_previous(QDir::currentPath()) {
        QDir::setCurrent(m_dir.path());
        if (withFiles) {
            Write("hu.ini", FileFor(HungarianTable(), "Magyar (file)"));
            Write("cz.ini", FileFor(CzechTable(), "Čeština (file)"));
        }
        manager = std::make_unique<LangMan>(window.root.get());
    }
    ~Fixture() { QDir::setCurrent(m_previous); }

    Window window;
    std::unique_ptr<LangMan> manager;

private:
    void Write(const char* name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
    QTemporaryDir m_dir;
    QString m_previous;
};

// Alternates two languages so every apply really changes every caption.
void ApplyLanguage(benchmark::State& state, bool withFiles) {
    Fixture fixture(withFiles);
    const QString codes[] = {"hu", "cz"};
    int i = 0;
    // i++ % 2 gives 0, 1, 0, …, so the applied language alternates hu, cz, hu.
    for (auto _ : state) fixture.manager->ApplyLanguage(codes[i++ % 2]);
    state.counters["controls"] = static_cast<double>(fixture.manager->controls().size());
}

// The same walk with the file read for every control, for comparison.
void LookupPerControl(benchmark::State& state) {
    Fixture fixture(true);
    // One language is applied before the timed loop begins, outside the measurement.
    fixture.manager->ApplyLanguage("hu");
    const QString codes[] = {"hu", "cz"};
    const TranslationTable* tables[] = {&HungarianTable(), &CzechTable()};
    int i = 0;
    for (auto _ : state) {
        // k chooses the language code and its table together, alternating them on each iteration.
        const int k = i++ % 2;
        for (const auto& control : fixture.manager->controls())
            benchmark::DoNotOptimize(LookupText(codes[k], tables[k], control->objectName()));
    }
    state.counters["controls"] = static_cast<double>(fixture.manager->controls().size());
}

BENCHMARK_CAPTURE(ApplyLanguage, without_language_file, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ApplyLanguage, with_language_file, true)->Unit(benchmark::kMillisecond);
BENCHMARK(LookupPerControl)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used unless the caller has already set one, so the benchmark runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
