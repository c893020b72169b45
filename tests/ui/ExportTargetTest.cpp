// Where the window's exports may land: a report or a log is written to a
// regular file (or through a link to one), and a folder, a FIFO or a device
// in the chosen place is refused and stays as it was, in the window and in
// batch mode alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>

#include "params/SettingsFile.h"
#include "support/ProgramRun.h"
#include "support/WindowWithoutModule.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {
namespace {

// What a path names: its type, inode and device number.
struct Node {
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t device = 0;
    bool operator==(const Node&) const = default;
};
Node NodeAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_mode, st.st_ino, st.st_rdev};
}

class ExportTargets : public testing::WindowWithoutModule {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkdir("folder");
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        // A device node of its own, like /dev/full: root may make one.
        device = ::mknod(QFile::encodeName(dir.filePath("full")).constData(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    }
    QStringList Refused() const {
        QStringList targets{dir.filePath("folder"), dir.filePath("fifo")};
        if (device) targets << dir.filePath("full");
        return targets;
    }
    QStringList Names() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    bool device = false;
};

TEST_F(ExportTargets, AReportOrALogIsNotWrittenOverWhatIsNoRegularFile) {
    W().MemoLog1->setPlainText("ATD +36\nCONNECT 9600");
    const QStringList before = Names();
    struct Export {
        const char* what;
        std::function<void(const QString&)> save;
    };
    const Export exports[] = {
        {"report", [&](const QString& path) { controller->SaveReport(path); }},
        {"log",
         [&](const QString& path) {
             // As the button does it: the error goes to a box, and the window goes on.
             QStringList shown;
             const auto previous = SetErrorDisplay([&](QWidget*, const QString& message) { shown << message; });
             controller->chooseExportFile = [&](const QString&) { return path; };
             W().btnSaveLog->click();
             SetErrorDisplay(previous);
             if (!shown.isEmpty()) throw SettingsFileError(shown.join('\n'));
         }},
    };
    for (const Export& e : exports) {
        for (const QString& target : Refused()) {
            SCOPED_TRACE(std::string(e.what) + " to " + target.toStdString());
            const Node node = NodeAt(target);
            try {
                e.save(target);
                ADD_FAILURE() << "written";
            } catch (const SettingsFileError& error) {
                EXPECT_EQ(std::string(error.what()), "Unable to write to " + target.toStdString());
            }
            EXPECT_EQ(controller->Outcome(), "Unable to write to " + target);
            EXPECT_TRUE(NodeAt(target) == node) << "the target changed";
        }
    }
    EXPECT_EQ(Names(), before) << "a temporary file was left";
    EXPECT_TRUE(QDir(dir.filePath("folder")).isEmpty());

    // A link to a regular file is written through, and stays a link.
    QFile real(dir.filePath("log.txt"));
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.close();
    ASSERT_TRUE(QFile::link("log.txt", dir.filePath("link.txt")));
    exports[1].save(dir.filePath("link.txt"));
    EXPECT_EQ(controller->Outcome(), "Saved the log to link.txt.");
    EXPECT_TRUE(QFileInfo(dir.filePath("link.txt")).isSymLink());
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_EQ(real.readAll(), "ATD +36\nCONNECT 9600\n");
}

// Run as root, a report to /dev/full once replaced the device with a PDF.
TEST_F(ExportTargets, TheBatchReportStepFailsOnADevice) {
    // A folder is a usage error there, before any step runs.
    QStringList targets{dir.filePath("fifo"), QStringLiteral("/dev/full")};
    if (device) targets << dir.filePath("full");
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        const Node node = NodeAt(target);
        QProcess program;
        program.setProcessEnvironment(testing::ProgramEnvironment(dir.filePath("home"), dir.filePath("config")));
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(VARNEX_BINARY), {"--batch", "report", target});
        ASSERT_TRUE(program.waitForFinished(20000));
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1) << err;
        EXPECT_NE(err.find("Unable to write to " + target.toStdString()), std::string::npos) << err;
        EXPECT_TRUE(NodeAt(target) == node) << "the target changed";
    }
}

}  // namespace
}  // namespace varnex
