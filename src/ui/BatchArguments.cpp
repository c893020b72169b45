/*
 * Turns the program's arguments into a CommandLine: open the window, run batch steps, print help
 * or the version, or report wrong usage with a message. One constant table of step kinds drives
 * the rest. FindBatchStep looks names up in it. ValuesAfter uses its argument counts to decide
 * which following arguments belong to a step or an option. BatchUsageText builds its step lines
 * from it, and ParseBatchArguments checks each step against it before cross-checking the options.
 * WithoutToolkitOptions and ParseCommandLine both skip a step's file or an option's value through
 * ValuesAfter, so such a value is never taken for an option even when it begins with a dash.
 */
#include "ui/BatchArguments.h"

#include <QFileInfo>

#include <algorithm>
#include <string>

#include "link/CommandProtocol.h"
#include "sites/CheckSchedule.h"

namespace varnex {

namespace {

// The steps of batch mode, in the order the usage lists them. The runner
// has a function for each; the usage, the manual page and the completion
// name each one.
constexpr BatchStepKind kBatchSteps[] = {
    {"open", true, false, false, false, "load a settings file into the configuration", "FILE", 1},
    {"save", true, false, false, false, "save the configuration to a settings file (.ini is added)", "FILE", 1},
    {"read", false, true, true, false, "read all 205 settings from the module"},
    {"write", false, true, false, false, "write all 205 settings to the module"},
    {"write-changes", false, true, false, true,
     "write only the settings that differ from what an earlier\n"
     "read or verify of this run found on the module"},
    {"verify", false, true, true, false,
     "read the module and compare it with the configuration without\n"
     "changing either; print each difference as\n"
     "KEY: window \"VALUE\" module \"VALUE\""},
    {"compare", true, false, false, false,
     "compare the configuration with a settings file, changing\n"
     "neither; print each difference as\n"
     "KEY: window \"VALUE\" file \"VALUE\"",
     "FILE", 1},
    {"report", true, false, false, false, "write the configuration as a PDF report a customer can read", "FILE", 1},
    {"test-report", false, true, false, false, "make the module send a test report now"},
    {"status", false, true, false, false, "print the module's status values as KEY=VALUE lines"},
    {"site-set", false, false, false, false,
     "set details of the site --site names; FIELD is one of\n"
     "name, customer, address, contact, notes, phone, port,\n"
     "account, password, check-days (a check every so many\n"
     "days; 0: none), check-window (HH:MM-HH:MM: the time of day\n"
     "a check may call; empty: any time)",
     "FIELD=VALUE...", -1, true, true},
    {"sites", false, false, false, false,
     "print every site: name, last event's time, its outcome\n"
     "(tab-separated)",
     "", 0, true, false},
    {"history", false, false, false, false,
     "print the site's events, newest first: id, time, operator,\n"
     "kind, outcome (tab-separated)",
     "", 0, true, true},
    {"load", false, false, false, false,
     "load the configuration an event recorded into the\n"
     "configuration (a version is named by its event's id)",
     "EVENT", 1, true, false},
    {"diff", false, false, false, false,
     "print the settings that differ between two versions, as\n"
     "KEY: \"A\" -> \"B\"; A and B are event ids or window",
     "A B", 2, true, false},
    {"import-folder", false, false, false, false,
     "make a site of each settings file in DIR, named after the\n"
     "file, its configuration the site's first version",
     "DIR", 1, true, false},
    {"check", false, true, true, false,
     "check the module of the site --site names over a call\n"
     "(--modem; the site's phone number and password unless\n"
     "given): verify it against the site's last recorded\n"
     "configuration, ask its status, record a check event;\n"
     "print each difference as KEY: recorded \"VALUE\" module\n"
     "\"VALUE\" and the status as KEY=VALUE lines",
     "", 0, true, true},
    {"check-due", false, false, false, false,
     "check every site that is due (site-set check-days and\n"
     "check-window), one call at a time on each modem of --modem\n"
     "(given once per modem; without it the modems the settings\n"
     "name), then exit; a check that could not be made is tried\n"
     "again later, three tries in all; print one line per check\n"
     "and a summary. Runs on its own, without --site or --phone",
     "", 0, true, false},
    {"db-init", false, false, false, false,
     "make or upgrade the site book's schema; on a server also\n"
     "the roles varnex_viewer, varnex_technician, varnex_admin\n"
     "and their rights (run as the database's owner)",
     "", 0, true, false},
    {"db-import", false, false, false, false,
     "move every site and event of the embedded site book PATH\n"
     "into the site book (--database); a site of the same name\n"
     "takes its events; run again, it moves nothing twice",
     "PATH", 1, true, false},
};

// The step lines start here: a step, its FILE, then its text.
constexpr int kUsageStepColumn = 14;

}  // namespace

// The span covers the whole array, so its size is the number of rows in the table and its order is
// the usage's order.
std::span<const BatchStepKind> BatchSteps() { return kBatchSteps; }

// A linear, case-sensitive search that returns the first row whose name matches exactly; "Read" or
// "read " give nullptr.
const BatchStepKind* FindBatchStep(const QString& name) {
    for (const BatchStepKind& kind : kBatchSteps)
        if (name == QLatin1String(kind.name)) return &kind;
    return nullptr;
}

// The fixed head and tail are literal text; only the step lines and the list of steps that need no
// module are built from the table, so a new row appears in both without touching this text.
std::string BatchUsageText() {
    std::string text =
        "Usage: varnex [--demo] [FILE]\n"
        "       varnex --batch [--demo | --modem PORT --phone NUMBER] [--password PASSWORD]\n"
        "                      [--allow-invalid] [--database FILE] [--site NAME [--create-site]]\n"
        "                      STEP...\n"
        "       varnex --batch [--database FILE] [--modem PORT...] [--all] [--lease SECONDS]\n"
        "                      check-due\n"
        "\n"
        "Without --batch the window opens; --demo puts a simulated module behind\n"
        "the USB path (password 7402).\n"
        "\n"
        "Batch mode runs the steps in order, without a window:\n";
    // Two spaces of margin plus the step column, so a step's continuation lines start under the
    // first character of its text.
    const std::string indent(2 + kUsageStepColumn, ' ');
    for (const BatchStepKind& kind : kBatchSteps) {
        std::string head = kind.name;
        if (*kind.arguments) head += std::string(" ") + kind.arguments;
        // Pads the head to the column, but always leaves at least one space. For example, "open
        // FILE" (9 characters) becomes 14 wide, while "import-folder DIR" (17) becomes 18, so its
        // text starts one column later than the others.
        head.resize(std::max<std::size_t>(head.size() + 1, kUsageStepColumn), ' ');
        text += "  " + head;
        // Each line break inside a step's text is followed by the indent, so multi-line texts in
        // the table need no leading spaces of their own.
        for (const char* c = kind.usage; *c; ++c) text += *c == '\n' ? "\n" + indent : std::string(1, *c);
        text += '\n';
    }
    text +=
        "\n"
        "A FILE is never empty nor a folder (one ending in /, or . or ..), and never\n"
        "an option: one that begins with \"-\" is refused, so write it as ./-FILE.\n"
        "\n"
        "Options:\n"
        "  --demo              use the simulated module\n"
        "  --modem PORT        dial the module through the GSM modem on PORT (e.g. /dev/ttyUSB0)\n"
        "  --phone NUMBER      the module's phone number, with --modem\n"
        "  --password PASSWORD the module's password (default 7402); never a line break\n"
        "                      or another control character, nor a reply marker\n"
        "  --allow-invalid     let write and write-changes send settings that are not\n"
        "                      valid as they stand (never a line break or another\n"
        "                      control character, nor a reply marker)\n"
        "  --database FILE     the site book to use (default\n"
        "                      $XDG_DATA_HOME/varnex/sites.db), or a PostgreSQL\n"
        "                      server's: postgresql://host/db or service=NAME\n"
        "  --site NAME         record every read, write, verify, open and save of the\n"
        "                      run as an event of the site NAME\n"
        "  --create-site       create the site of --site when it is missing, with the\n"
        "                      run's --phone, --modem and --password as its details\n"
        "  --all               with check-due: check every site with a phone number,\n"
        "                      due or not\n"
        "  --lease SECONDS     with check-due: how long a site stays taken by this run\n"
        "                      if it stops renewing its hold (default 120); another\n"
        "                      run may call the site after that\n"
        "  --help              show this text\n"
        "  --version           show the program's version\n"
        "\n"
    ;
    // Collects, comma-separated and in table order, the name of every row whose needsModule is
    // false.
    std::string withoutModule;
    for (const BatchStepKind& kind : kBatchSteps)
        if (!kind.needsModule) withoutModule += (withoutModule.empty() ? "" : ", ") + std::string(kind.name);
    text += "Steps that need no module (" + withoutModule + ") open no link. Otherwise the USB\n";
    text +=
        "module is used unless --modem or --demo is given; batch mode waits a few\n"
        "seconds for it to appear.\n"
        "\n"
        "Every value printed stays on one line: a line break is printed as \\n, a\n"
        "carriage return as \\r, a tab as \\t, another control character as \\xNN,\n"
        "the line and paragraph separators as \\x{2028} and \\x{2029}, and a\n"
        "backslash as \\\\ (in quoted values a quote as \\\" too).\n"
        "\n"
        "Exit status: 0 every step succeeded; 1 a step failed (or standard output\n"
        "could not be written); 2 wrong usage; 3 no module found, the dial failed, or\n"
        "the module did not answer (the login, or three exchanges in a row); 4 the\n"
        "module refused the login, or a check could not be made (the site could not\n"
        "be reached, refused its stored password, or the call was lost); 5 every\n"
        "step succeeded, but a verify, compare or check found settings that differ;\n"
        "6 a write refused settings that are not valid\n"
        "(one KEY: \"VALUE\": why line each), and sent nothing; 129, 130, 131 or 143\n"
        "stopped by SIGHUP, SIGINT, SIGQUIT or SIGTERM (a call is hung up first).\n";
    return text;
}

// A function-local static, built once on the first call. The parser, the usage check in
// ArgumentProblem and its error messages all use this one list.
const QStringList& SiteFields() {
    static const QStringList fields{"name", "customer", "address", "contact", "notes",
                                    "phone", "port",     "account", "password",
                                    "check-days", "check-window"};
    return fields;
}

// A --site alone needs the site book even when no step uses it, since the run records events for
// that site. Names not found in the table are skipped.
bool BatchOptions::NeedsStore() const {
    if (!site.isEmpty()) return true;
    for (const auto& step : steps)
        if (const BatchStepKind* kind = FindBatchStep(step.name); kind && kind->usesStore) return true;
    return false;
}

// Compares names exactly; "check-due" is a different name and does not count here.
bool BatchOptions::Checks() const {
    return std::any_of(steps.cbegin(), steps.cend(), [](const BatchStep& s) { return s.name == "check"; });
}

bool BatchOptions::ChecksDue() const {
    return std::any_of(steps.cbegin(), steps.cend(), [](const BatchStep& s) { return s.name == "check-due"; });
}

// Only the table's needsModule flag decides. A run of open, save or compare steps alone gives
// false, and no link is opened.
bool BatchOptions::NeedsModule() const {
    for (const auto& step : steps)
        if (const BatchStepKind* kind = FindBatchStep(step.name); kind && kind->needsModule) return true;
    return false;
}

namespace {

// False for any name not in the table, and for steps whose arguments are not files.
bool TakesFile(const QString& a) {
    const BatchStepKind* kind = FindBatchStep(a);
    return kind && kind->takesFile;
}

// The field is the part before the first '='. It must be non-empty (equals > 0 excludes "=x", and
// -1 excludes an argument with no '='). It must also be listed exactly. For example, "phone=1=2"
// has field "phone" and value "1=2".
bool IsSiteField(const QString& a) {
    const qsizetype equals = a.indexOf(QLatin1Char('='));
    return equals > 0 && SiteFields().contains(a.left(equals));
}

// How many of the arguments after the one at `i` are its own, as they
// stand: a step's file or event, an option's value, site-set's FIELD=VALUE
// pairs (every argument after it that holds a "=" and is no option).
int ValuesAfter(const QStringList& arguments, int i) {
    const QString& a = arguments.at(i);
    // These options always own the next argument, whatever it looks like, even when it begins with
    // a dash or is missing at the end.
    if (a == "--modem" || a == "--phone" || a == "--password" || a == "--database" || a == "--site" ||
        a == "--lease")
        return 1;
    const BatchStepKind* kind = FindBatchStep(a);
    // Unknown words and options without values (--demo, --all, ...) own nothing.
    if (!kind) return 0;
    // A fixed count straight from the table: diff gives 2, load gives 1, read gives 0. It may run
    // past the end of the list, which the callers check or tolerate.
    if (kind->argumentCount >= 0) return kind->argumentCount;
    // site-set counts arguments up to the first one that holds no '=' or begins with '-'. For
    // example, after "site-set name=A phone=1 read" it counts 2.
    int n = 0;
    while (i + 1 + n < arguments.size()) {
        const QString& next = arguments.at(i + 1 + n);
        if (!next.contains(QLatin1Char('=')) || next.startsWith(QLatin1Char('-'))) break;
        ++n;
    }
    return n;
}

// Why a step's argument names no file; empty when it may name one. Only the
// name is looked at: whether the file is there is the step's business.
QString FileProblem(const QString& step, const QString& file) {
    // An option put where the file belongs (or a file forgotten before one)
    // would otherwise be opened, or written, under that name.
    if (file.startsWith(QLatin1Char('-')))
        return QStringLiteral("%1 needs a file name, not '%2' (a file whose name begins with '-' is written as './%2')")
            .arg(step, file);
    // An empty name would otherwise reach the step as a file name.
    if (file.isEmpty()) return QStringLiteral("%1 needs a file name, not an empty one").arg(step);
    // save would write "dir/.ini" for "dir/".
#ifdef Q_OS_WIN
    const QString last = file.mid(std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\'))) + 1);
#else
    // lastIndexOf gives -1 when there is no '/', so mid(0) keeps the whole name. "dir/" gives ""
    // and "a/.." gives "..", both refused, while "./-x.ini" passes because only the whole name's
    // first character is checked for a dash.
    const QString last = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
#endif
    if (last.isEmpty() || last == "." || last == "..")
        return QStringLiteral("%1 needs a file name, not the folder '%2'").arg(step, file);
    return {};
}

// Why a step's arguments cannot be what it takes; empty when they can.
QString ArgumentProblem(const BatchStepKind& kind, const QStringList& arguments) {
    const QString step = QLatin1String(kind.name);
    // The call sets ok before the && reads it. A positive count that fits a long long is accepted,
    // but "0", "-3", "abc" and an explicit "+5" are refused.
    const auto isEvent = [](const QString& a) {
        bool ok = false;
        return a.toLongLong(&ok) > 0 && ok && !a.startsWith(QLatin1Char('+'));
    };
    // The caller has already taken at least one argument, so first() has something to return.
    if (step == "load" && !isEvent(arguments.first()))
        return QStringLiteral("load needs an event's id, not '%1'").arg(arguments.first());
    // Each of diff's two arguments is checked on its own, so "window window" and "4 window" both
    // pass.
    if (step == "diff")
        for (const QString& a : arguments)
            if (a != "window" && !isEvent(a)) return QStringLiteral("diff needs event ids or window, not '%1'").arg(a);
    if (step == "import-folder" && arguments.first().isEmpty())
        return QStringLiteral("import-folder needs a folder, not an empty name");
    if (step == "db-import" && arguments.first().isEmpty())
        return QStringLiteral("db-import needs a site book file, not an empty name");
    if (step == "site-set")
        for (const QString& a : arguments) {
            // Only arguments holding '=' reach here. The message shows the part before the first
            // '=', naming the unknown or empty field.
            if (!IsSiteField(a))
                return QStringLiteral("site-set: '%1' is no FIELD=VALUE (FIELD one of %2)")
                    .arg(a.left(a.indexOf(QLatin1Char('='))), SiteFields().join(", "));
            const QString value = a.mid(a.indexOf(QLatin1Char('=')) + 1);
            bool number = false;
            // Every pair's value is tried as a number, but only a check-days pair uses the result.
            const int days = value.toInt(&number);
            // "check-days=7" passes, while "check-days=-1", "check-days=3661" and "check-days=x"
            // are refused.
            if (a.startsWith(QLatin1String("check-days=")) && (!number || days < 0 || days > 3660))
                return QStringLiteral("site-set: check-days is a number of days from 0 (no checks) to 3660, not '%1'")
                    .arg(value);
            // The window's format is judged by CheckWindowProblem from the check schedule; its
            // message is passed through with a prefix.
            if (a.startsWith(QLatin1String("check-window=")))
                if (const QString problem = CheckWindowProblem(value); !problem.isEmpty())
                    return QStringLiteral("site-set: check-window %1").arg(problem);
        }
    return {};
}

// Why the module could never be sent this password; empty when it could. A
// control character would end the login command early, and a reply marker
// would cut its answer short, so the link refuses to send either: said here,
// before any link is opened.

}  // namespace

// Works on wide characters so that each code point below 0x20, and each from 0x7F through 0x9F, is
// caught as a control character. The reply markers are then searched as substrings, in the
// protocol's order, and the first one found is named in the message.
QString PasswordProblem(const QString& password) {
    const std::wstring text = password.toStdWString();
    for (const wchar_t c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return QStringLiteral("--password holds a line break or another control character");
    for (const wchar_t* marker : CommandProtocol::kReplyMarkers)
        if (text.find(marker) != std::wstring::npos)
            return QStringLiteral("--password holds '%1', which ends the module's replies")
                .arg(QString::fromWCharArray(marker));
    return {};
}

// Reads the arguments left to right. Options set fields, and each step is checked and appended as
// it is met, so a step can only see the steps before it. The whole run is checked once the list
// ends, and the first problem found stops the parse.
bool ParseBatchArguments(const QStringList& arguments, BatchOptions* options, QString* error) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Captures i by reference and advances it past the value it takes, so the loop never reads
        // that value as a step or option. It fails only when the option is the last argument.
        auto value = [&](QString* into) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *into = arguments.at(++i);
            return true;
        };
        if (a == "--demo") {
            options->demo = true;
        } else if (a == "--modem") {
            QString port;
            if (!value(&port)) return false;
            // The first --modem becomes the run's port. A repeated port is not added again, so
            // "--modem A --modem A" counts as one modem in the later single-modem check.
            if (options->modemPort.isEmpty()) options->modemPort = port;
            if (!options->modemPorts.contains(port)) options->modemPorts << port;
        } else if (a == "--phone") {
            // A later --phone, --password, --database or --site overwrites an earlier one.
            if (!value(&options->phone)) return false;
        } else if (a == "--password") {
            if (!value(&options->password)) return false;
            options->passwordGiven = true;
            if (const QString problem = PasswordProblem(options->password); !problem.isEmpty()) {
                *error = problem;
                return false;
            }
        } else if (a == "--allow-invalid") {
            options->allowInvalid = true;
        } else if (a == "--database") {
            if (!value(&options->database)) return false;
            // Only an empty database name is refused, while a site name made only of spaces is
            // refused too, because of the trimmed().
            if (options->database.isEmpty()) {
                *error = QStringLiteral("--database needs a file name, not an empty one");
                return false;
            }
        } else if (a == "--site") {
            if (!value(&options->site)) return false;
            if (options->site.trimmed().isEmpty()) {
                *error = QStringLiteral("--site needs a site's name, not an empty one");
                return false;
            }
        } else if (a == "--create-site") {
            options->createSite = true;
        } else if (a == "--all") {
            options->all = true;
        } else if (a == "--lease") {
            QString seconds;
            if (!value(&seconds)) return false;
            bool number = false;
            options->leaseSeconds = seconds.toInt(&number);
            // Checked here for range only. Whether --lease may be given at all is decided after
            // the loop, by comparing the value with the default of 120.
            if (!number || options->leaseSeconds < 2 || options->leaseSeconds > 86400) {
                *error = QStringLiteral("--lease is a number of seconds from 2 to 86400, not '%1'").arg(seconds);
                return false;
            }
        } else if (const BatchStepKind* kind = FindBatchStep(a); kind && !kind->takesFile && kind->argumentCount != 0) {
            BatchStep step{a, QString()};
            const int count = ValuesAfter(arguments, i);
            // For fixed counts, every argument must exist. For example, "diff 3" gives count 2 at
            // i 0 with only 2 arguments, since 0 + 2 >= 2, so it fails as "diff needs A B".
            if (kind->argumentCount > 0 && i + count >= arguments.size()) {
                *error = QStringLiteral("%1 needs %2").arg(a, QLatin1String(kind->arguments));
                return false;
            }
            // Fixed counts are at least 1 and have just passed the check above, so only site-set
            // with no FIELD=VALUE after it gets here.
            if (count == 0) {
                *error = QStringLiteral("%1 needs FIELD=VALUE (FIELD one of %2)").arg(a, SiteFields().join(", "));
                return false;
            }
            step.arguments = arguments.mid(i + 1, count);
            // Skips the taken arguments so the loop resumes at the next step or option.
            i += count;
            // argument mirrors the first of arguments, for steps that read only one.
            step.argument = step.arguments.first();
            if (const QString problem = ArgumentProblem(*kind, step.arguments); !problem.isEmpty()) {
                *error = problem;
                return false;
            }
            options->steps.append(step);
        } else if (TakesFile(a)) {
            BatchStep step{a, QString()};
            // The next argument is taken whatever it is, so an option there becomes the file and
            // is refused by FileProblem, not run.
            if (!value(&step.argument)) return false;
            if (const QString problem = FileProblem(a, step.argument); !problem.isEmpty()) {
                *error = problem;
                return false;
            }
            step.arguments = {step.argument};
            options->steps.append(step);
        } else if (const BatchStepKind* kind = FindBatchStep(a)) {
            // Changes are measured against what a read (or verify) of this
            // run found.
            if (kind->needsRead && std::none_of(options->steps.cbegin(), options->steps.cend(), [](const BatchStep& s) {
                    // Only steps already appended count, so "read write-changes" passes and
                    // "write-changes read" is refused. A read, verify or check before it satisfies
                    // the rule.
                    const BatchStepKind* before = FindBatchStep(s.name);
                    return before && before->readsModule;
                })) {
                *error = QStringLiteral("%1 needs a read before it").arg(a);
                return false;
            }
            options->steps.append({a, QString()});
        } else {
            *error = QStringLiteral("unknown step or option '%1'").arg(a);
            return false;
        }
    }
    if (options->steps.isEmpty()) {
        *error = QStringLiteral("no steps given");
        return false;
    }
    // The runner calls each site's own number, on every modem given, and
    // starts one check after another: nothing else in the same run.
    if (options->ChecksDue()) {
        if (options->steps.size() > 1) {
            *error = QStringLiteral("check-due runs on its own, without other steps");
            return false;
        }
        if (!options->phone.isEmpty() || !options->site.isEmpty() || options->demo) {
            *error = QStringLiteral("check-due calls each site's own number: no --phone, --site or --demo");
            return false;
        }
        return true;
    }
    // Several distinct ports, outside check-due.
    if (options->modemPorts.size() > 1) {
        *error = QStringLiteral("--modem is given once, except with check-due");
        return false;
    }
    // A --lease equal to the default cannot be told from no --lease at all.
    if (options->all || options->leaseSeconds != BatchOptions().leaseSeconds) {
        *error = QStringLiteral("--all and --lease go with check-due");
        return false;
    }
    // A check calls the site's own number unless one is given.
    if (options->Checks()) {
        // A check may omit --phone, but never --modem.
        if (options->modemPort.isEmpty()) {
            *error = QStringLiteral("check is made over a call: it needs --modem");
            return false;
        }
    } else if (options->modemPort.isEmpty() != options->phone.isEmpty()) {
        *error = QStringLiteral("--modem and --phone go together");
        return false;
    }
    if (options->demo && !options->modemPort.isEmpty()) {
        *error = QStringLiteral("--demo and --modem exclude each other");
        return false;
    }
    if (options->createSite && options->site.isEmpty()) {
        *error = QStringLiteral("--create-site needs --site");
        return false;
    }
    // site-set, history and check are the steps marked as needing a site.
    for (const BatchStep& step : options->steps)
        if (const BatchStepKind* kind = FindBatchStep(step.name); kind && kind->needsSite && options->site.isEmpty()) {
            *error = QStringLiteral("%1 needs --site").arg(step.name);
            return false;
        }
    return true;
}

namespace {

// The toolkit's own options that take a value; it removes them, with their
// values, before the program sees its arguments.
bool ToolkitOptionWithValue(const QString& a) {
    // Only these exact spellings take the following argument with them.
    static const QStringList options = {
        "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-style", "-stylesheet", "-session",
        "-display", "-geometry", "-title", "-name", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon",
    };
    return options.contains(a);
}

}  // namespace

// Keeps the order of the arguments it keeps. For example, "-platform offscreen --batch read"
// becomes "--batch read".
QStringList WithoutToolkitOptions(const QStringList& arguments) {
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // A step's file or an option's value stays as it is, for the parser
        // to take or refuse: "save -x.ini" must not lose its file.
        if (const int values = ValuesAfter(arguments, i)) {
            rest << arguments.mid(i, values + 1);
            i += values;
            continue;
        }
        // "--x" is ours; "-x" is the toolkit's (it rejects what it does not know).
        if (a.size() > 1 && a.startsWith(QLatin1Char('-')) && !a.startsWith(QStringLiteral("--")) && a != "-h") {
            if (ToolkitOptionWithValue(a)) ++i;
            continue;
        }
        rest << a;
    }
    return rest;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    // Help, the version and --batch count where an option stands, never as
    // a step's file or an option's value: "save --help" saves nothing, and
    // prints no help either.
    bool help = false, version = false, batch = false;
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // The same skipping as WithoutToolkitOptions, so "save --help" leaves --help as save's
        // file and sets no flag.
        if (const int values = ValuesAfter(arguments, i)) {
            rest << arguments.mid(i, values + 1);
            i += values;
            continue;
        }
        if (a == "--help" || a == "-h") help = true;
        else if (a == "--version") version = true;
        else if (a == "--batch") batch = true;
        // Only --batch is removed. Help and version never reach the parsers below, because they
        // return first.
        if (a != "--batch") rest << a;
    }
    // Help wins over version, and both win over batch, whatever their order on the line.
    if (help) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (version) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (batch) {
        // On failure the parser's message is kept in error, for the usage output.
        if (!ParseBatchArguments(rest, &line.batch, &line.error)) {
            line.action = CommandLine::Action::Usage;
            return line;
        }
        line.action = CommandLine::Action::Batch;
        // The batch run's --demo is copied up so the caller reads one demo flag for either mode.
        line.demo = line.batch.demo;
        return line;
    }
    // Window mode accepts only --database with a value, --demo, and one settings file. Any other
    // option, including batch-only ones such as --modem, is an unknown argument.
    for (int i = 0; i < rest.size(); ++i) {
        const QString& a = rest.at(i);
        // An empty or missing database value falls through to the unknown-argument error for
        // "--database".
        if (a == "--database" && i + 1 < rest.size() && !rest.at(i + 1).isEmpty()) {
            line.database = rest.at(++i);
            continue;
        }
        // One file, after "--" too, where a name may begin with a dash.
        const bool named = a == "--" && i + 1 < rest.size();
        if (named || (!a.startsWith(QLatin1Char('-')) && !a.isEmpty())) {
            // "varnex read" means a step, not a file of that name.
            if (!named && FindBatchStep(a) && !QFileInfo::exists(a)) {
                line.action = CommandLine::Action::Usage;
                line.error = QStringLiteral("'%1' is a step of batch mode: varnex --batch %1").arg(a);
                return line;
            }
            // A second file is refused, whether or not it was named through "--".
            if (!line.file.isEmpty()) {
                line.action = CommandLine::Action::Usage;
                line.error = QStringLiteral("one settings file at a time");
                return line;
            }
            // When named, the file is the argument after "--", and i skips it.
            line.file = named ? rest.at(++i) : a;
            continue;
        }
        if (a != "--demo") {
            line.action = CommandLine::Action::Usage;
            line.error = QStringLiteral("unknown argument '%1'").arg(a);
            return line;
        }
        line.demo = true;
    }
    // Reached only when every argument was accepted, with at most one file and the demo and
    // database settings collected.
    line.action = CommandLine::Action::Window;
    return line;
}

}  // namespace varnex
