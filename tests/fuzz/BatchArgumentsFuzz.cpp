// The batch command line. Any arguments parse or give a message; what parses
// holds steps only of the known kinds, files that are names of files and a
// password the module can be sent, and the same options written out as a
// command line again parse to the same thing, whole command line included:
// no value written out is ever taken for help, the version, --batch or an
// option of the toolkit.
#include <QStringList>

#include "FuzzCheck.h"
#include "ui/BatchArguments.h"

using namespace varnex;

namespace {

bool TakesAFile(const QString& step) {
    return step == "open" || step == "save" || step == "compare" || step == "report";
}

QStringList Arguments(const BatchOptions& o) {
    QStringList a;
    if (o.demo) a << "--demo";
    if (!o.modemPort.isEmpty()) a << "--modem" << o.modemPort << "--phone" << o.phone;
    a << "--password" << o.password;
    if (o.allowInvalid) a << "--allow-invalid";
    for (const auto& step : o.steps) {
        a << step.name;
        if (TakesAFile(step.name)) a << step.argument;
    }
    return a;
}

bool Same(const BatchOptions& x, const BatchOptions& y) {
    if (x.demo != y.demo || x.modemPort != y.modemPort || x.phone != y.phone || x.password != y.password ||
        x.allowInvalid != y.allowInvalid || x.steps.size() != y.steps.size())
        return false;
    for (qsizetype i = 0; i < x.steps.size(); ++i)
        if (x.steps[i].name != y.steps[i].name || x.steps[i].argument != y.steps[i].argument) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL bytes, as they are in the process's memory.
    QStringList arguments;
    const char* p = reinterpret_cast<const char*>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || p[i] == '\0') {
            arguments << QString::fromLocal8Bit(p + start, static_cast<qsizetype>(i - start));
            start = i + 1;
        }
    }
    const CommandLine raw = ParseCommandLine(WithoutToolkitOptions(arguments));
    FUZZ_CHECK((raw.action == CommandLine::Action::Usage) == !raw.error.isEmpty());

    BatchOptions options;
    QString error;
    if (!ParseBatchArguments(arguments, &options, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!options.steps.isEmpty());
    FUZZ_CHECK(options.modemPort.isEmpty() == options.phone.isEmpty());
    FUZZ_CHECK(!(options.demo && !options.modemPort.isEmpty()));
    static const QStringList kinds = {"open",  "save",          "compare", "report",      "read",
                                      "write", "write-changes", "verify",  "test-report", "status"};
    for (const auto& step : options.steps) {
        FUZZ_CHECK(kinds.contains(step.name));
        if (TakesAFile(step.name)) {
            const QString& file = step.argument;
            FUZZ_CHECK(!file.isEmpty() && !file.startsWith('-') && !file.endsWith('/'));
            const QString last = file.mid(file.lastIndexOf('/') + 1);
            FUZZ_CHECK(last != "." && last != "..");
        }
    }
    for (const QChar c : options.password) FUZZ_CHECK(c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() <= 0x9F));
    // A write of changes rests on a read or verify before it in the run.
    for (qsizetype i = 0; i < options.steps.size(); ++i)
        if (options.steps[i].name == "write-changes") {
            bool measured = false;
            for (qsizetype j = 0; j < i; ++j)
                measured = measured || options.steps[j].name == "read" || options.steps[j].name == "verify";
            FUZZ_CHECK(measured);
        }

    BatchOptions again;
    QString error2;
    FUZZ_CHECK(ParseBatchArguments(Arguments(options), &again, &error2));
    FUZZ_CHECK(Same(options, again));

    const QStringList line = QStringList{"--batch"} + Arguments(options);
    FUZZ_CHECK(WithoutToolkitOptions(line) == line);
    const CommandLine whole = ParseCommandLine(line);
    FUZZ_CHECK(whole.action == CommandLine::Action::Batch);
    FUZZ_CHECK(Same(options, whole.batch));
    return 0;
}
