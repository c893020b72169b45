#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <span>
#include <string>

// The batch command line. Only QtCore here, so the parser can be built and
// fuzzed on its own.

namespace varnex {

// Exit statuses of a batch run.
enum BatchExit {
    kBatchOk = 0,
    kBatchStepFailed = 1,  // a read, write, file, test report or status step failed
    kBatchUsage = 2,       // the command line is wrong
    kBatchNoLink = 3,      // no module found, or the dial failed
    kBatchLoginRefused = 4,
    kBatchCheckNotMade = 4,  // a check could not be made: unreachable, login refused, link lost
    kBatchDiffers = 5,     // every step succeeded, but a verify, compare or check found differences
    kBatchInvalid = 6,     // a write refused to send settings that are not valid
};

struct BatchStep {
    QString name;      // a step of the table
    QString argument;  // its first argument: the file of open, save and compare, the event of load, ...
    QStringList arguments{};  // all of them
};

struct BatchOptions {
    bool demo = false;
    QString modemPort;  // the first --modem
    QStringList modemPorts;  // every --modem: check-due calls on each
    QString phone;
    QString password = QStringLiteral("7402");
    bool passwordGiven = false;  // --password was given
    // Writes send settings that are not valid as they stand; a value that
    // can never be sent still refuses the write.
    bool allowInvalid = false;
    QList<BatchStep> steps;
    // The keys a status step asks for over a data call, in order; a call
    // carries no status reports.
    QStringList remoteStatusKeys;
    // The site book: its file (empty: the user's own), the site whose events
    // the run records, and whether to create that site when it is missing.
    QString database;
    QString site;
    bool createSite = false;
    // check-due: every site with a phone number, due or not; how long a
    // runner's hold on a site lasts unless renewed.
    bool all = false;
    int leaseSeconds = 120;
    // Whether any step or option needs the site book.
    bool NeedsStore() const;
    // Whether any step talks to the module; open and save alone open no link.
    bool NeedsModule() const;
    // Whether the run checks a site.
    bool Checks() const;
    // Whether the run checks the sites that are due.
    bool ChecksDue() const;
};

// One kind of batch step.
struct BatchStepKind {
    const char* name;
    bool takesFile;    // its argument is a file
    bool needsModule;  // it talks to the module
    bool readsModule;  // it learns every setting the module holds
    bool needsRead;    // a step that reads the module must come before it
    const char* usage;  // its lines in the usage, without their indent
    const char* arguments = "";  // its arguments' names in the usage
    int argumentCount = 0;       // how many; -1: one FIELD=VALUE or more
    bool usesStore = false;      // it works on the site book
    bool needsSite = false;      // on the site --site names
};
// Every kind, in the order the usage lists them.
std::span<const BatchStepKind> BatchSteps();
// nullptr when no step has that name.
const BatchStepKind* FindBatchStep(const QString& name);

// The fields of a site that site-set sets, in the order the usage names them.
const QStringList& SiteFields();

// The usage of --help and of a usage error, its steps from the table.
std::string BatchUsageText();

// Why the module could never be sent this password as --password gives it;
// empty when it could.
QString PasswordProblem(const QString& password);

// Parses what follows "--batch". False, with a message, on misuse: a step's
// file that is empty, a folder or begins with "-", or a password the module
// could never be sent.
bool ParseBatchArguments(const QStringList& arguments, BatchOptions* options, QString* error);

// The whole command line: what to do, and with what.
struct CommandLine {
    enum class Action {
        Window,   // open the window
        Batch,    // run the batch steps
        Help,     // print the usage to standard output
        Version,  // print the version to standard output
        Usage,    // wrong usage: print `error` and the usage to standard error
    };
    Action action = Action::Window;
    bool demo = false;
    // The window's site book, when not the user's own.
    QString database;
    // A settings file the window opens once it is up ("varnex site.ini", as
    // the desktop starts it for a file).
    QString file;
    BatchOptions batch;
    QString error;
};

// Parses the arguments after the program's name. Help and version win
// wherever an option stands; a step's file or an option's value is never
// one ("save --help" is a usage error).
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments with the toolkit's own options ("-platform offscreen",
// "-reverse", ...) taken out, as the toolkit takes them out once it runs:
// so the command line can be checked before there is a display. A step's
// file and an option's value stay, whatever they begin with.
QStringList WithoutToolkitOptions(const QStringList& arguments);

}  // namespace varnex
