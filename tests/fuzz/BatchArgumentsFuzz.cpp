// The batch command line. Any arguments parse or give a message; what parses
// holds steps only of the kinds of the program's table, files that are names of files and a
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
    const BatchStepKind* kind = FindBatchStep(step);
    return kind && kind->takesFile;
}

// The options written out as a command line again.
QStringList Arguments(const BatchOptions& o) {
    QStringList a;
    if (o.demo) a << "--demo";
    for (const QString& port : o.modemPorts) a << "--modem" << port;
    if (!o.phone.isEmpty()) a << "--phone" << o.phone;
    a << "--password" << o.password;
    if (o.allowInvalid) a << "--allow-invalid";
    if (!o.database.isEmpty()) a << "--database" << o.database;
    if (!o.site.isEmpty()) a << "--site" << o.site;
    if (o.createSite) a << "--create-site";
    if (o.all) a << "--all";
    if (o.leaseSeconds != BatchOptions().leaseSeconds) a << "--lease" << QString::number(o.leaseSeconds);
    for (const auto& step : o.steps) a << step.name << step.arguments;
    return a;
}

bool Same(const BatchOptions& x, const BatchOptions& y) {
    if (x.demo != y.demo || x.modemPort != y.modemPort || x.modemPorts != y.modemPorts || x.phone != y.phone ||
        x.password != y.password || x.allowInvalid != y.allowInvalid || x.database != y.database ||
        x.site != y.site || x.createSite != y.createSite || x.all != y.all || x.leaseSeconds != y.leaseSeconds ||
        x.steps.size() != y.steps.size())
        return false;
    for (qsizetype i = 0; i < x.steps.size(); ++i)
        if (x.steps[i].name != y.steps[i].name || x.steps[i].argument != y.steps[i].argument ||
            x.steps[i].arguments != y.steps[i].arguments)
            return false;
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
    // A number is dialled through a modem; a check finds its number in the book.
    FUZZ_CHECK(options.phone.isEmpty() || !options.modemPort.isEmpty());
    FUZZ_CHECK(!(options.demo && !options.modemPort.isEmpty()));
    FUZZ_CHECK(options.modemPort == options.modemPorts.value(0));
    for (const auto& step : options.steps) {
        FUZZ_CHECK(FindBatchStep(step.name) != nullptr);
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
