#include "params/FileSave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace varnex {
namespace {

std::atomic<SaveStepHook> stepHook{nullptr};

void Step(const char* step, const std::string& path) {
    if (const SaveStepHook hook = stepHook.load()) hook(step, path);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` names, now, the file `st` describes.
bool Names(const std::string& path, const struct stat& st) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && SameFile(now, st);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Where a save of `path` lands: the file at the end of its symbolic links,
// followed by hand so that a link to a file not there yet leads to it too.
bool ResolveLinks(const std::string& path, std::string* target) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            *target = p;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
        link.resize(static_cast<std::size_t>(n));
        if (link.front() != '/') {
            const auto slash = p.rfind('/');
            if (slash != std::string::npos) link = p.substr(0, slash + 1) + link;
        }
        p = link;
    }
    return false;  // a loop of links
}

std::string FolderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

std::string NameOf(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

void SyncFolderOf(const std::string& file) {
    const int fd = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteAt(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The whole content of the file `path` names, provided it is still the file
// `st` describes.
bool ReadFile(const std::string& path, const struct stat& st, std::string* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat mine {};
    bool ok = ::fstat(fd, &mine) == 0 && SameFile(mine, st);
    out->clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(out->size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        out->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// A file system that has no such locks lets the save go on without one
// rather than refusing it.
bool Lock(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
    }
    return true;
}

enum class Opened { Locked, Missing, Refused };

// Opens the regular file `target` names and takes its lock. A save that
// replaced the file while this one waited leaves the lock on a file without
// a name; the one the name leads to now is locked instead. Anything but a
// regular file is refused unopened: opening a device or a FIFO may do
// something of its own.
Opened OpenLocked(const std::string& target, int flags, int* fd, struct stat* st) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        struct stat named {};
        if (::lstat(target.c_str(), &named) != 0) return errno == ENOENT ? Opened::Missing : Opened::Refused;
        if (!S_ISREG(named.st_mode)) return Opened::Refused;
        // Opening for writing asks the system whether this user may write
        // the file: a read-only file is refused here, before anything changes.
        const int opened = ::open(target.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened < 0) {
            if (errno == ENOENT) continue;
            return Opened::Refused;
        }
        if (!Lock(opened) || ::fstat(opened, st) != 0 || !S_ISREG(st->st_mode)) {
            ::close(opened);
            return Opened::Refused;
        }
        if (Names(target, *st)) {
            *fd = opened;
            return Opened::Locked;
        }
        ::close(opened);
    }
    return Opened::Refused;
}

// A file in the target's folder that has no name until it is complete
// (O_TMPFILE): a save killed half-way leaves nothing behind. -1 where the
// system or the file system has no such files.
int OpenUnnamed(const std::string& target) {
#ifdef O_TMPFILE
    return ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)target;
    return -1;
#endif
}

// Gives the unnamed file a fresh name beside the target, through its entry
// in /proc; false where that is not to be had.
bool NameUnnamed(int fd, const std::string& target, std::string* temp) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".";
        for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *temp = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

enum class Outcome { Written, Failed, TryInPlace };

struct NewFile {
    const struct stat* existing = nullptr;  // the file it replaces: its mode and owner
    mode_t mode = 0600;                      // otherwise
    bool announce = false;                   // the steps go to the hook
    bool linkInPlace = false;                // named at once where the name is free
};

// A temporary file beside the target, renamed over it: the old file stays
// whole until the new one is complete. It takes the old file's mode and
// owner; where the owner cannot be kept, or the folder takes no new file,
// the caller writes in place instead. Written only when the target names
// the new file once it is done.
Outcome ReplaceInOneStep(const std::string& target, const std::string& bytes, const NewFile& how,
                         bool unnamed = true) {
    const struct stat* existing = how.existing;
    std::string temp;
    int fd = unnamed ? OpenUnnamed(target) : -1;
    unnamed = fd >= 0;
    if (!unnamed) {
        temp = target + ".XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return existing ? Outcome::TryInPlace : Outcome::Failed;
    }
    struct stat mine {};
    bool ok = ::fstat(fd, &mine) == 0;
    bool inPlace = false;
    if (existing) {
        if (ok && (mine.st_uid != existing->st_uid || mine.st_gid != existing->st_gid) &&
            ::fchown(fd, existing->st_uid, existing->st_gid) != 0)
            inPlace = true;  // the new file would change hands
        ok = ok && !inPlace && ::fchmod(fd, existing->st_mode & 07777) == 0;
    } else {
        ok = ok && ::fchmod(fd, how.mode) == 0;
    }
    ok = ok && WriteAt(fd, bytes) && ::fsync(fd) == 0;
    if (ok && unnamed && how.linkInPlace) {
        // A name no file has yet is given whole, with no temporary name to
        // leave behind when the save is killed.
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            SyncFolderOf(target);
            ::close(fd);
            return Outcome::Written;
        }
    }
    if (ok && unnamed && !NameUnnamed(fd, target, &temp)) {
        ::close(fd);
        return ReplaceInOneStep(target, bytes, how, false);
    }
    // Locked before it has the name, so that a save that opens it there
    // waits until this one has seen it in place.
    ok = ok && Lock(fd);
    if (ok && how.announce) Step("renaming", target);
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        inPlace = existing != nullptr;  // a sticky folder, for one, refuses the rename
    }
    if (!ok) {
        ::close(fd);
        if (!temp.empty()) ::unlink(temp.c_str());
        return inPlace ? Outcome::TryInPlace : Outcome::Failed;
    }
    SyncFolderOf(target);
    if (how.announce) Step("renamed", target);
    // Still open, the new file keeps its inode number to itself: whatever
    // took its place meanwhile cannot be taken for it.
    ok = Names(target, mine);
    ok = (::close(fd) == 0) && ok;
    return ok ? Outcome::Written : Outcome::Failed;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ---- The copy of the previous version that a rewrite in place keeps ----

// Beside the file, where anyone who opens it finds it.
std::string CopyBeside(const std::string& target) { return FolderOf(target) + "/." + NameOf(target) + ".varnex-old"; }

// Where the file's folder takes no new file: the user's state folder, named
// by the file's device and inode, its content led by the file's full name
// and a NUL, so that a copy is never taken for another file that has the
// same inode later.
std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/varnex";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/varnex";
    return {};
}

std::string CopyInState(const struct stat& st) {
    const std::string folder = StateFolder();
    if (folder.empty()) return {};
    return folder + "/" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".varnex-old";
}

std::string FullName(const std::string& target) {
    char real[PATH_MAX];
    if (!::realpath(FolderOf(target).c_str(), real)) return {};
    const std::string folder = real;
    return (folder == "/" ? folder : folder + "/") + NameOf(target);
}

bool MakeFolders(const std::string& folder) {
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveCopy(const std::string& copy, bool* left) {
    if (::unlink(copy.c_str()) != 0 && errno != ENOENT) {
        *left = true;
        return;
    }
    SyncFolderOf(copy);
}

// Keeps `old`, the file's content, where a stopped rewrite can be undone
// from. The copy is complete before it has its name, and has the file's
// permission bits, so that it shows no more than the file does.
bool KeepCopy(const std::string& target, const struct stat& st, const std::string& old, std::string* copy) {
    NewFile beside;
    beside.mode = st.st_mode & 0777;
    beside.linkInPlace = true;
    *copy = CopyBeside(target);
    if (ReplaceInOneStep(*copy, old, beside) == Outcome::Written) return true;
    *copy = CopyInState(st);
    const std::string name = FullName(target);
    NewFile inState;
    inState.linkInPlace = true;
    return !copy->empty() && !name.empty() && MakeFolders(FolderOf(*copy)) &&
           ReplaceInOneStep(*copy, name + '\0' + old, inState) == Outcome::Written;
}

// Makes the open file hold `bytes`. Growing, the room is reserved first, so
// that a full disk fails before a byte changes; shrinking, the file is cut
// first. Either way it never holds bytes past the end of the new content,
// nor a gap: stopped at any point, it holds a mix of the two versions and
// nothing else, which the kept copy undoes.
bool Overwrite(int fd, const std::string& target, const std::string& bytes) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    const auto size = static_cast<std::size_t>(now.st_size);
#ifdef FALLOC_FL_KEEP_SIZE
    if (bytes.size() > size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#endif
    if (bytes.size() < size) {
        if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return false;
        Step("cut", target);
    }
    if (!WriteAt(fd, bytes)) return false;
    Step("written", target);
    return ::fsync(fd) == 0;
}

struct Leftover {
    HalfSaved state = HalfSaved::No;
    std::string copy;
    bool left = false;  // a copy is still there
};

// With the file locked: a copy that an earlier rewrite of it left. One that
// matches the file is only removed; otherwise the file was left half-written
// and gets the copy's content back, where it may be written.
Leftover TakeLeftover(int fd, bool writable, const std::string& target, const struct stat& st) {
    Leftover found;
    for (const std::string& copy : {CopyBeside(target), CopyInState(st)}) {
        struct stat kept {};
        if (copy.empty() || ::lstat(copy.c_str(), &kept) != 0 || !S_ISREG(kept.st_mode)) continue;
        std::string old, now;
        if (!ReadFile(copy, kept, &old)) {
            found = {HalfSaved::Kept, copy, true};
            return found;
        }
        if (copy != CopyBeside(target)) {
            const std::string name = FullName(target) + '\0';
            if (old.compare(0, name.size(), name) != 0) continue;  // another file's
            old.erase(0, name.size());
        }
        if (!ReadFile(target, st, &now)) {
            found = {HalfSaved::Kept, copy, true};
            return found;
        }
        if (now != old) {
            if (!writable || !Overwrite(fd, target, old)) {
                found = {HalfSaved::Kept, copy, true};
                return found;
            }
            found.state = HalfSaved::Restored;
        }
        RemoveCopy(copy, &found.left);
        if (found.left) found.copy = copy;
    }
    return found;
}

// Rewrites the locked file in place, keeping a copy of its content until
// the new content is on disk; a write that fails puts the old content back.
bool RewriteInPlace(int fd, const std::string& target, const struct stat& st, const std::string& bytes) {
    std::string old, copy;
    // A content that cannot be read cannot be kept.
    if (!ReadFile(target, st, &old)) return false;
    if (old == bytes) return true;
    if (!KeepCopy(target, st, old, &copy)) return false;
    Step("kept", target);
    if (!Overwrite(fd, target, bytes)) {
        bool left = false;
        // Put back, the copy has done its work; otherwise it stays for the next open.
        if (Overwrite(fd, target, old)) RemoveCopy(copy, &left);
        return false;
    }
    Step("synced", target);
    bool left = false;
    RemoveCopy(copy, &left);
    return true;
}

}  // namespace

void SetSaveStepHook(SaveStepHook hook) { stepHook.store(hook); }

FileSaveOutcome SaveWholeFile(const std::string& path, const std::string& bytes) {
    FileSaveOutcome outcome;
    std::string target;
    if (!ResolveLinks(path, &target)) return outcome;
    int fd = -1;
    struct stat st {};
    switch (OpenLocked(target, O_WRONLY, &fd, &st)) {
        case Opened::Refused: return outcome;
        case Opened::Missing: {
            NewFile fresh;
            fresh.mode = NewFileMode();
            fresh.announce = true;
            outcome.written = ReplaceInOneStep(target, bytes, fresh) == Outcome::Written;
            return outcome;
        }
        case Opened::Locked: break;
    }
    Step("locked", target);
    const Leftover leftover = TakeLeftover(fd, true, target, st);
    outcome.leftover = leftover.state;
    outcome.copy = leftover.copy;
    // A copy that stays would be taken, at the next open, for this save's
    // own leftover and undo it.
    bool ok = !leftover.left && ::fstat(fd, &st) == 0;
    if (ok) {
        NewFile same;
        same.existing = &st;
        same.announce = true;
        // Renaming over a file with further hard links would part it from them.
        const Outcome o = st.st_nlink > 1 ? Outcome::TryInPlace : ReplaceInOneStep(target, bytes, same);
        // The rename may have failed for a folder put in the file's place.
        if (o == Outcome::TryInPlace)
            ok = Names(target, st) && RewriteInPlace(fd, target, st, bytes) && Names(target, st);
        else
            ok = o == Outcome::Written;
    }
    ::close(fd);
    outcome.written = ok;
    return outcome;
}

HalfSaved RecoverHalfSaved(const std::string& path, std::string* copy) {
    std::string target;
    struct stat st {};
    if (!ResolveLinks(path, &target) || ::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return HalfSaved::No;
    // Most files have no copy; those that have one are looked at locked.
    if (!Exists(CopyBeside(target)) && !Exists(CopyInState(st))) return HalfSaved::No;
    int fd = -1;
    bool writable = true;
    if (OpenLocked(target, O_WRONLY, &fd, &st) != Opened::Locked) {
        writable = false;
        if (OpenLocked(target, O_RDONLY, &fd, &st) != Opened::Locked) return HalfSaved::No;
    }
    const Leftover leftover = TakeLeftover(fd, writable, target, st);
    ::close(fd);
    if (copy) *copy = leftover.copy;
    return leftover.state;
}

}  // namespace varnex
