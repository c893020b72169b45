/*
 * Keeps the language tests away from real user state. A global gtest environment redirects
 * user-scope INI settings into one temporary directory for the whole process. ScopedCurrentDir
 * switches into a fresh temporary working directory, and OpenCounter uses inotify to count opens
 * of a path. The settings helpers build their path from the sandbox root, so they point into the
 * sandbox only after the environment's SetUp has run.
 */
#include "LangTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace varnex::test {

OpenCounter::OpenCounter(const QString& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Closes too: inotify merges an event into an identical one still
    // unread, and opens and closes alternate.
    EXPECT_GE(m_fd, 0);
    EXPECT_GE(inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE), 0) << path.toStdString();
}

OpenCounter::~OpenCounter() {
    if (m_fd >= 0) ::close(m_fd);
}

int OpenCounter::Take() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    // Drains every queued event: the descriptor is non-blocking, so read fails once the queue is
    // empty. Events vary in length, each header followed by len name bytes, so an event with a
    // 16-byte name moves the cursor 16 bytes past its header.
    for (ssize_t got; m_fd >= 0 && (got = ::read(m_fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A folder also reports what happens to the files in it: only its own opens count.
            if ((event->mask & IN_OPEN) && event->len == 0) ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    return opens;
}

namespace {

// Points QSettings at a temporary directory before any test runs.
class SettingsSandbox : public ::testing::Environment {
public:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        // Done before any test runs, so INI settings opened for the user scope land in the
        // temporary directory.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir->path());
        Root() = m_dir->path();
    }
    void TearDown() override { m_dir.reset(); }
    static QString& Root() {
        static QString root;
        return root;
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Registered during static initialisation so gtest runs SetUp before the first test; gtest owns
// the object.
[[maybe_unused]] ::testing::Environment* const kSandbox = ::testing::AddGlobalTestEnvironment(new SettingsSandbox);

}  // namespace

ScopedCurrentDir::ScopedCurrentDir() : m_previous(QDir::currentPath()) {
    EXPECT_TRUE(m_dir.isValid());
    EXPECT_TRUE(QDir::setCurrent(m_dir.path()));
}

ScopedCurrentDir::~ScopedCurrentDir() { QDir::setCurrent(m_previous); }

void ScopedCurrentDir::Write(const QString& name, const QByteArray& bytes) const {
    QFile file(FilePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString SettingsRoot() { return SettingsSandbox::Root(); }

QString SettingsFile() { return SettingsRoot() + "/Ostrik/Talmeno/Varnex.ini"; }

void ClearStoredLanguage() {
    // An empty root means the sandbox was never set up, and the path would then start at the
    // filesystem root.
    EXPECT_FALSE(SettingsRoot().isEmpty());
    QFile::remove(SettingsFile());
}

void WriteStoredLanguage(const QVariant& value) {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue("LanguageId", value);
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
}

}  // namespace varnex::test
