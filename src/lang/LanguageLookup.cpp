/*
 * Turns language codes into ".ini" files of the current directory, reads their "Language" section,
 * and falls back to built-in translation tables. LanguageFilePath picks the entry for a code,
 * LanguageFile::Load reads and parses it and keeps a stamp of what it found, and Current compares
 * a fresh stamp with that one. LookupText loads the file afresh on each call and uses the table
 * only when the file gives no text. BuildLanguageList names each listed file's language through
 * LookupText, and adds the built-in languages when the list ends up empty.
 */
#include "lang/LanguageLookup.h"
#include "lang/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <filesystem>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace varnex {
namespace {

const QString kExtension = QStringLiteral(".ini");

// On Windows the wide form keeps non-ASCII names intact; elsewhere encodeName gives the bytes of
// the local file name encoding.
std::filesystem::path ToFsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

#ifdef Q_OS_WIN
// Entries with attribute bits beyond the ordinary ones (reparse points,
// offline or encrypted files and the like) are not offered.
bool HasOrdinaryAttributes(const QString& path) {
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & ~DWORD(0x1FF)) == 0;
}
#endif

}  // namespace

LanguageError::LanguageError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

QString LanguageFilePath(const QDir& dir, const QString& code) {
    // The check runs on the UTF-8 form; an empty path tells Load there is nothing to look at.
    if (!IsSafeLanguageCode(code.toStdString())) return {};
    const QString wanted = code + kExtension;
    const QString exact = dir.filePath(wanted);
    // isSymLink() too: a broken link is an entry of that name, and reading it
    // must report the fault rather than fall through to another file.
    const QFileInfo exactInfo(exact);
    if (exactInfo.exists() || exactInfo.isSymLink()) return exact;

    // Example: for "de" with DE.INI and De.ini but no de.ini, "DE.INI" wins because 'E' sorts
    // before 'e'. With no match the plain name is returned, so its absence is what gets stamped.
    const QString folded = wanted.toLower();
    QString best;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names)
        if (name.toLower() == folded && (best.isEmpty() || name < best)) best = name;
    return dir.filePath(best.isEmpty() ? wanted : best);
}

LanguageFile LanguageFile::Load(const QString& code) {
    LanguageFile file;
    // Set even for an unsafe code or a missing file, so Current can still report true for them.
    file.m_loaded = true;
    const QString path = LanguageFilePath(QDir::current(), code);
    if (path.isEmpty()) return file;
    LanguageFileRead read = ReadLanguageFile(ToFsPath(path));
    // The stamp is kept before the status is checked, so a Missing file is stamped too; a Failed
    // read throws and returns nothing.
    file.m_lookedAt = path;
    file.m_stamp = read.stamp;
    switch (read.status) {
        case LanguageFileRead::Status::Missing: return file;
        case LanguageFileRead::Status::Failed:
            throw LanguageError(varnex::Text("txtLanguageFileUnreadable")
                                    .arg(QDir::toNativeSeparators(path), QString::fromStdString(read.error)));
        case LanguageFileRead::Status::Read: break;
    }
    file.m_section = LanguageSection::Parse(std::move(read.content));
    // Set only after a successful read, so path() stays empty for a missing file.
    file.m_path = path;
    return file;
}

bool LanguageFile::Current() const {
    if (!m_loaded) return false;
    if (m_lookedAt.isEmpty()) return true;  // no file can serve an unsafe code
    const std::optional<LanguageFileStamp> now = StampLanguageFile(ToFsPath(m_lookedAt));
    // An absent file matches only while the entry is still absent; any change of device, inode,
    // size or times, or a failed look, gives false.
    return now && *now == m_stamp;
}

QString LanguageFile::Text(const QString& key) const {
    // An empty value and a missing key both yield an empty string.
    if (m_section.size() == 0) return {};
    const QByteArray utf8 = key.toUtf8();
    const std::string_view text = m_section.Value(std::string_view(utf8.constData(), utf8.size()));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString TableText(const TranslationTable* table, const QString& key) {
    if (!table) return {};
    const QByteArray utf8 = key.toUtf8();
    const TranslationEntry* entry = FindEntry(*table, std::string_view(utf8.constData(), utf8.size()));
    if (!entry) return {};
    return QString::fromUtf8(entry->text.data(), static_cast<qsizetype>(entry->text.size()));
}

QString LookupText(const QString& code, const TranslationTable* table, const QString& key) {
    const QString text = LanguageFile::Load(code).Text(key);
    // An empty file text, whether missing or an empty value, falls through to the table.
    return text.isEmpty() ? TableText(table, key) : text;
}

void BuildLanguageList(LanguageDescList& list) {
    const QDir dir = QDir::current();
    // Regular files and links to them only: a pipe or a device named *.ini is
    // not a language file and must not be opened.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& name : names) {
        const QString lower = name.toLower();
        if (!lower.endsWith(kExtension)) continue;
#ifdef Q_OS_WIN
        if (!HasOrdinaryAttributes(dir.filePath(name))) continue;
#endif
        // Codes come from the lower-cased name, so "DE.INI" offers "de".
        const QString code = lower.chopped(kExtension.size());
        // de.ini and DE.INI both give "de" and are served by one file; offer it once.
        const bool offered =
            std::any_of(list.cbegin(), list.cend(), [&code](const LanguageDesc& d) { return d.code == code; });
        if (offered) continue;
        // With no table, a file that has no "Language" entry is not offered; a LanguageError from
        // an unreadable file propagates.
        const QString language = LookupText(code, nullptr, QStringLiteral("Language"));
        if (!language.isEmpty()) list.append({language, code});
    }
    // Only when the list is still empty after the scan, including anything it held on entry.
    if (list.isEmpty()) AppendBuiltInLanguages(list);
}

void AppendBuiltInLanguages(LanguageDescList& list) {
    const struct {
        const TranslationTable& table;
        const char* code;
    } builtIn[] = {{EnglishTable(), "en"}, {HungarianTable(), "hu"}, {RomanianTable(), "ro"}, {CzechTable(), "cz"}};
    for (const auto& language : builtIn)
        list.append({TableText(&language.table, QStringLiteral("Language")), QString::fromLatin1(language.code)});
}

}  // namespace varnex
