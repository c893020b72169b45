/*
 * Reads a language file into memory up to a byte limit and parses its [Language] section into keys
 * looked up without regard to ASCII case. StampLanguageFile and the stamp in each read describe
 * the file's identity, size and times, so a caller can compare them to tell whether the file
 * changed. On Windows it reads through std::filesystem and ifstream; elsewhere through open, fstat
 * and read on a single descriptor. A missing file is not a failure: it yields a result with no
 * content.
 */
#include "lang/LanguageFile.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnex {
namespace {

// Folds only ASCII A to Z; every other byte, including bytes of multibyte characters, stays as it
// is.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// CR and LF are not blanks here, because lines are already split at them before trimming.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Cuts text after its last line end, so a read stopped at the limit never
// hands a half line (a half value) to the parser.
void DropPartialLine(std::string& text) {
    // For example, "a=1\nb=2" becomes "a=1\n". Text with no line end at all becomes empty.
    const std::size_t end = text.find_last_of("\r\n");
    text.resize(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

// The hash folds case exactly as CaseFoldEqual does, so "Key" and "KEY" hash alike and are found
// as one key.
std::size_t LanguageSection::CaseFoldHash::operator()(std::string_view s) const noexcept {
    std::size_t h = 1469598103934665603ull;  // FNV-1a over the folded bytes
    for (char c : s) {
        h ^= static_cast<unsigned char>(FoldAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

bool LanguageSection::CaseFoldEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return EqualsFolded(a, b);
}

LanguageSection LanguageSection::Parse(std::string content) {
    LanguageSection section;
    // The keys and values stored are views into this buffer. The shared pointer keeps the buffer
    // alive with the section, and it moves into m_content once parsing ends.
    auto owned = std::make_shared<const std::string>(std::move(content));
    std::string_view rest = *owned;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);

    bool inSection = false;
    bool inLanguage = false;
    while (!rest.empty()) {
        // A line ends at CR, LF or CR LF; blank lines in between are skipped below.
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view line = Trim(rest.substr(0, end));
        // When no line end remains, the whole rest is consumed, ending the loop after this last
        // line.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);

        if (line.empty() || line.front() == ';') continue;
        // Every header ends the previous section; only a header whose trimmed name folds to
        // "Language" turns key lines on.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inSection = true;
            inLanguage = EqualsFolded(Trim(line.substr(1, line.size() - 2)), "Language");
            continue;
        }
        // Key lines before the first header, and in any other section, are ignored.
        if (!inSection || !inLanguage) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        // Values are trimmed of blanks around them but otherwise kept as written. A duplicate key
        // later in the section does not replace the first.
        section.m_values.emplace(key, Trim(line.substr(eq + 1)));  // keeps the first
    }
    section.m_content = std::move(owned);
    return section;
}

std::string_view LanguageSection::Value(std::string_view key) const {
    const auto it = m_values.find(key);
    // A missing key and a key with an empty value both give an empty view.
    return it == m_values.end() ? std::string_view() : it->second;
}

bool IsSafeLanguageCode(std::string_view code) {
    // The explicit length 4 is needed so the NUL byte is part of the set. Slash, backslash, colon
    // and NUL are refused, and so is any "..". An empty code passes.
    if (code.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
    return code.find("..") == std::string_view::npos;
}

#ifdef _WIN32

std::optional<LanguageFileStamp> StampLanguageFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    LanguageFileStamp stamp;
    // The type is checked before ec, so an absent path gives a stamp with present unset rather
    // than a failure.
    if (status.type() == std::filesystem::file_type::not_found) return stamp;
    if (ec) return std::nullopt;
    stamp.present = true;
    // For a present file that is not regular, only present is set; size and time stay at their
    // defaults.
    if (std::filesystem::is_regular_file(status)) {
        stamp.size = std::filesystem::file_size(path, ec);
        stamp.modifiedNs = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
        if (ec) return std::nullopt;
    }
    return stamp;
}

LanguageFileRead ReadLanguageFile(const std::filesystem::path& path, std::size_t limit) {
    LanguageFileRead result;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return result;
    if (ec) {
        result.status = LanguageFileRead::Status::Failed;
        result.error = ec.message();
        return result;
    }
    const auto stamp = StampLanguageFile(path);
    // A stamp that cannot be taken leaves the default stamp, and the read goes on.
    if (stamp) result.stamp = *stamp;
    if (!std::filesystem::is_regular_file(status)) return result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.status = LanguageFileRead::Status::Failed;
        result.error = "the file cannot be opened for reading";
        result.stamp = {};
        return result;
    }
    result.content.resize(limit);
    in.read(result.content.data(), static_cast<std::streamsize>(limit));
    // At most limit bytes are read; gcount shrinks the buffer to what actually arrived.
    result.content.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        result.status = LanguageFileRead::Status::Failed;
        result.error = "the file cannot be read";
        result.content.clear();
        result.stamp = {};
        return result;
    }
    // The result is truncated only when the limit was filled and at least one more byte follows.
    result.truncated = result.content.size() == limit && in.peek() != std::ifstream::traits_type::eof();
    if (result.truncated) DropPartialLine(result.content);
    result.status = LanguageFileRead::Status::Read;
    return result;
}

#else

namespace {

LanguageFileStamp StampOf(const struct stat& st) {
    LanguageFileStamp stamp;
    stamp.present = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    // For example, 12 s and 5 ns give 12000000005 ns.
    stamp.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace

std::optional<LanguageFileStamp> StampLanguageFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return StampOf(st);
    // ENOENT and ENOTDIR mean no file, giving an empty stamp; any other stat error gives nullopt.
    if (errno == ENOENT || errno == ENOTDIR) return LanguageFileStamp();
    return std::nullopt;
}

LanguageFileRead ReadLanguageFile(const std::filesystem::path& path, std::size_t limit) {
    LanguageFileRead result;
    // Every failure clears both content and stamp, so a failed read never carries a stale stamp or
    // partial text.
    auto fail = [&result](int error) {
        result.status = LanguageFileRead::Status::Failed;
        result.error = std::generic_category().message(error);
        result.content.clear();
        result.stamp = {};
        return result;
    };

    // Non-blocking, so that opening a pipe named like a language file returns
    // at once; the type check below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return result;
        return fail(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    // The stamp comes from fstat on the open descriptor, so it describes the very file that is
    // read.
    result.stamp = StampOf(st);
    // A present file that is not regular returns its stamp with no content and no status change.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }

    // One byte beyond the limit tells a file of exactly the limit from a longer one.
    result.content.resize(limit + 1);
    std::size_t got = 0;
    while (got < result.content.size()) {
        const ssize_t n = ::read(fd, result.content.data() + got, result.content.size() - got);
        // A read cut short by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // For example, with a limit of 100, reading 101 bytes sets truncated, keeps 100 bytes, then
    // cuts back to the last line end.
    result.truncated = got > limit;
    result.content.resize(result.truncated ? limit : got);
    if (result.truncated) DropPartialLine(result.content);
    result.status = LanguageFileRead::Status::Read;
    return result;
}

#endif

}  // namespace varnex
