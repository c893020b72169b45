#include "Soak.h"

// A save killed at a random moment, into a file of its own or into one
// with a second hard link (which is rewritten in place). The file is
// always one whole version, or comes back as one at the next open.
namespace varnex::soak {

void Soak::SaveCycle() {
    const bool linked = Pick(0, 1) == 1;
    what = linked ? "settings file save, hard-linked, save killed" : "settings file save, save killed";
    ++faultsInjected;
    const std::string path = dir.filePath(QStringLiteral("site.ini")).toStdString();
    const std::string link = dir.filePath(QStringLiteral("link.ini")).toStdString();
    ::unlink(link.c_str());
    const std::string first = SettingsBytes(path, false, configs);
    const std::string second = SettingsBytes(path, true, configs);
    bool ok = true;
    if (ReadAll(path).empty()) {
        ProfileFile file;
        file.Parse(first);
        if (!file.Save(path)) ok = Fail(what, "the first save failed");
    }
    if (linked && ::link(path.c_str(), link.c_str()) != 0) ok = Fail(what, "no second link to the file");
    // The soak itself waits here, not the window: leave it out of the measure.
    measuring = false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(self.c_str(), self.c_str(), "--save-child", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(Pick(2000, 100000)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    measuring = true;
    lastTick = Clock::time_point{};
    if (WIFEXITED(status)) ok = Fail(what, "the save child ended by itself with " + std::to_string(WEXITSTATUS(status)));
    // The next open puts back a file whose rewrite in place was cut.
    ProfileFile opened;
    if (!opened.Load(path)) ok = Fail(what, "the next open failed");
    if (opened.Restored()) ++restoredSaves;
    const std::string now = ReadAll(path);
    if (now != first && now != second)
        ok = Fail(what, "the file is neither the old nor the new one (" + std::to_string(now.size()) + " bytes)");
    if (linked && ReadAll(link) != now) ok = Fail(what, "the two links no longer lead to one file");
    // What a killed save leaves is its temporary file; count and clear them.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        if (name != QStringLiteral("site.ini") && name != QStringLiteral("link.ini")) {
            ++leftovers;
            QFile::remove(dir.filePath(name));
        }
    Count(what, true, ok);
}

}  // namespace varnex::soak
