// What the command line takes as a step's file or an option's value, and
// what it refuses before anything is read, written or sent.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "support/ProgramRun.h"
#include "ui/BatchArguments.h"

namespace varnex {
namespace {

using A = CommandLine::Action;

struct Case {
    QStringList args;
    A action;
    const char* error;  // the whole message; "" when there is none
};

void Check(const Case& c) {
    SCOPED_TRACE(c.args.join(QStringLiteral(" | ")).toStdString());
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.error.toStdString(), c.error);
}

TEST(CommandLineArguments, AStepsFileIsAFileNameAndNeverAnOption) {
    const Case cases[] = {
        // save "" wrote ./.ini, save dir/ wrote dir/.ini.
        {{"--batch", "save", ""}, A::Usage, "save needs a file name, not an empty one"},
        {{"--batch", "save", "backup/"}, A::Usage, "save needs a file name, not the folder 'backup/'"},
        {{"--batch", "read", "save", "."}, A::Usage, "save needs a file name, not the folder '.'"},
        {{"--batch", "open", ".."}, A::Usage, "open needs a file name, not the folder '..'"},
        {{"--batch", "compare", "/tmp/."}, A::Usage, "compare needs a file name, not the folder '/tmp/.'"},
        {{"--batch", "report", "a/.."}, A::Usage, "report needs a file name, not the folder 'a/..'"},
        // save --help printed the help and saved nothing.
        {{"--batch", "save", "--help"}, A::Usage,
         "save needs a file name, not '--help' (a file whose name begins with '-' is written as './--help')"},
        {{"--batch", "open", "-h"}, A::Usage,
         "open needs a file name, not '-h' (a file whose name begins with '-' is written as './-h')"},
        {{"--batch", "compare", "--version", "read"}, A::Usage,
         "compare needs a file name, not '--version' (a file whose name begins with '-' is written as './--version')"},
        {{"--batch", "save", "--batch"}, A::Usage,
         "save needs a file name, not '--batch' (a file whose name begins with '-' is written as './--batch')"},
        {{"--batch", "report", "-"}, A::Usage,
         "report needs a file name, not '-' (a file whose name begins with '-' is written as './-')"},
        // Without --batch a step is no step: its file is still not an option.
        {{"save", "--batch"}, A::Usage, "'save' is a step of batch mode: varnex --batch save"},
        // Written as the hint says, such names are files like any other.
        {{"--batch", "save", "./--help", "open", "./-h"}, A::Batch, ""},
        {{"--batch", "save", "a-b/.ini.d/x.", "open", "..x", "compare", "x/...", "report", " "}, A::Batch, ""},
        // Where an option stands, help and the version still win.
        {{"--batch", "read", "--help"}, A::Help, ""},
        {{"--batch", "save", "x.ini", "--version"}, A::Version, ""},
        {{"--batch", "save", "x.ini", "-h", "save", ""}, A::Help, ""},
    };
    for (const Case& c : cases) Check(c);

    const CommandLine line = ParseCommandLine({"--batch", "save", "./--help", "open", "./-h"});
    ASSERT_EQ(line.batch.steps.size(), 2);
    EXPECT_EQ(line.batch.steps[0].argument.toStdString(), "./--help");
    EXPECT_EQ(line.batch.steps[1].argument.toStdString(), "./-h");
}

TEST(CommandLineArguments, APasswordTheModuleCouldNeverBeSentIsRefused) {
    const char* control = "--password holds a line break or another control character";
    const struct {
        QString password;
        const char* error;
    } cases[] = {
        {"74\n02", control},
        {"7402\r", control},
        {"\t7402", control},
        {QString("74") + QChar(0) + "02", control},
        {"74\x1b" "02", control},
        {QString("74") + QChar(0x7F), control},    // DEL
        {QString("74") + QChar(0x85), control},    // C1: next line
        {QString("74") + QChar(0x9F), control},    // the last of C1
        {"7402:L2 >", "--password holds ':L2 >', which ends the module's replies"},
        {"->PASS", "--password holds '->PASS', which ends the module's replies"},
        // What the module can take.
        {"7402", ""},
        {"74 02", ""},
        {QString("74") + QChar(0xA0) + QStringLiteral("Jelszó"), ""},
        {":L2>", ""},
        // An option's value is taken as it stands, as getopt takes it.
        {"--help", ""},
        {"--batch", ""},
        {"-h", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const CommandLine line = ParseCommandLine({"--batch", "--demo", "--password", c.password, "read"});
        EXPECT_EQ(line.action, *c.error ? A::Usage : A::Batch);
        EXPECT_EQ(line.error.toStdString(), c.error);
        if (!*c.error) {
            EXPECT_EQ(line.batch.password, c.password);
            EXPECT_TRUE(line.batch.demo);
        }
    }
}

TEST(CommandLineArguments, TheToolkitsOptionsGoButAStepsFileOrAnOptionsValueStays) {
    const struct {
        QStringList args, rest;
    } cases[] = {
        {{"-platform", "offscreen", "--batch", "read", "-reverse"}, {"--batch", "read"}},
        {{"--batch", "save", "-reverse"}, {"--batch", "save", "-reverse"}},
        {{"--batch", "save", "-platform", "offscreen"}, {"--batch", "save", "-platform", "offscreen"}},
        {{"--batch", "--password", "-style", "read"}, {"--batch", "--password", "-style", "read"}},
        {{"--batch", "--modem", "-x", "--phone", "-1", "read"}, {"--batch", "--modem", "-x", "--phone", "-1", "read"}},
        {{"--batch", "open"}, {"--batch", "open"}},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutToolkitOptions(c.args), c.rest) << c.args.join(' ').toStdString();
    // Checked before there is a display, a file that looks like a toolkit
    // option gets the hint, not "save needs a value".
    EXPECT_EQ(ParseCommandLine(WithoutToolkitOptions({"--batch", "save", "-reverse"})).error.toStdString(),
              "save needs a file name, not '-reverse' (a file whose name begins with '-' is written as './-reverse')");
}

// The program itself: each refusal is a usage error that touches nothing.
TEST(CommandLineArguments, TheProgramRefusesBeforeWritingOrSendingAnything) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("backup"));
    const struct {
        QStringList args;
        int status;
        const char* err;  // what standard error contains
    } cases[] = {
        {{"--batch", "save", ""}, 2, "varnex: save needs a file name, not an empty one\n\nUsage: varnex"},
        {{"--batch", "save", "backup/"}, 2, "varnex: save needs a file name, not the folder 'backup/'\n"},
        {{"--batch", "save", "--help"}, 2, "is written as './--help')\n"},
        {{"--batch", "save", "-reverse"}, 2, "is written as './-reverse')\n"},
        {{"--batch", "--demo", "--password", "74\n02", "read"}, 2,
         "varnex: --password holds a line break or another control character\n"},
        // The hint works.
        {{"--batch", "save", "./--help"}, 0, "varnex: save ./--help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(testing::ProgramEnvironment(dir.path(), dir.filePath("config")));
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(VARNEX_BINARY), c.args);
        ASSERT_TRUE(program.waitForFinished(20000));
        const std::string out = program.readAllStandardOutput().toStdString();
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitCode(), c.status) << err;
        EXPECT_EQ(out, "");  // the help above all
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.find("waiting for the module"), std::string::npos) << err;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(".ini")));
    EXPECT_FALSE(QFile::exists(dir.filePath("backup/.ini")));
    EXPECT_FALSE(QFile::exists(dir.filePath("-reverse.ini")));
    EXPECT_TRUE(QFile::exists(dir.filePath("--help.ini")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"--help.ini"});
}

}  // namespace
}  // namespace varnex
