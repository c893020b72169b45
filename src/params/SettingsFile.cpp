#include "params/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <functional>
#include <optional>

#include "params/ControlCodec.h"
#include "params/FileSave.h"
#include "params/ProfileFile.h"
#include "params/SettingsRules.h"
#include "params/ValueRules.h"
#include "lang/Texts.h"

namespace varnex {
namespace {

const std::wstring kSection = L"Settings";

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A sentence the tables may not hold yet: its English text until they do.
QString Sentence(const char* key, const char* english) {
    const QString text = Text(key);
    return text == QLatin1String(key) ? QString::fromUtf8(english) : text;
}

// A file past the size limit is no settings file; reading part of it or
// writing over it would both lose something. Nor is a half-saved file whose
// previous version could not be put back read as it stands.
void ThrowIfRefused(const ProfileFile& file, const QString& path) {
    if (file.TooLarge()) throw SettingsFileError(Text("txtFileTooLarge").arg(path));
    if (!file.KeptCopy().empty())
        throw SettingsFileError(Sentence("txtHalfSavedKept",
                                         "'%1' was left half-saved by a save that was stopped, and its previous "
                                         "version could not be put back; it is kept in '%2'.")
                                    .arg(path, QFile::decodeName(file.KeptCopy().c_str())));
}

// Said before the outcome of an open or a save that found such a file.
QString RestoredNote(bool restored, const QString& path) {
    if (!restored) return QString();
    return Sentence("txtHalfSavedRestored",
                    "'%1' was left half-saved by a save that was stopped; the previous version was restored.")
               .arg(QFileInfo(path).fileName()) +
           QLatin1Char(' ');
}

}  // namespace

namespace {

void LoadForReading(ProfileFile& file, const QString& path) {
    // A path that is not there would empty every control; the configuration
    // in the window is worth more than that, so nothing changes.
    if (!QFileInfo::exists(path) || !file.Load(Native(path))) {
        ThrowIfRefused(file, path);
        throw SettingsFileError(Text("txtUnableToOpen").arg(path));
    }
}

// A setting's entry in the file as it stands there and as its control would
// show it; nothing when the file says nothing of it.
struct Entry {
    QString stored, shown;
};
std::optional<Entry> ReadEntry(const ProfileFile& file, const ControlDesc& row) {
    const std::wstring control = row.control->objectName().toStdWString();
    if (!file.HasEntry(kSection, control)) return std::nullopt;
    Entry entry;
    entry.stored = QString::fromStdWString(file.ReadString(kSection, control));
    entry.shown = entry.stored;
    try {
        entry.shown = ValueAsShownBy(row.control, entry.stored);
    } catch (const ConversionError&) {
        // No control can take it: it stands as it came, and so differs.
    }
    return entry;
}

}  // namespace

std::vector<FileDifference> CompareWithSettingsFile(const QString& path, const ControlDescList& parameters) {
    ProfileFile file;
    LoadForReading(file, path);
    std::vector<FileDifference> differences;
    for (int i = 0; i < parameters.Count(); ++i) {
        const ControlDesc& row = parameters.At(i);
        // A setting the file says nothing of is no difference.
        const std::optional<Entry> entry = ReadEntry(file, row);
        if (!entry) continue;
        const QString window = GetControlValue(row.control);
        if (entry->shown != window) differences.push_back({&row, window, entry->shown, entry->stored});
    }
    return differences;
}

std::map<QString, QString> SettingsFileValues(const QString& path, const ControlDescList& parameters) {
    ProfileFile file;
    LoadForReading(file, path);
    std::map<QString, QString> values;
    for (int i = 0; i < parameters.Count(); ++i)
        if (const std::optional<Entry> entry = ReadEntry(file, parameters.At(i)))
            values.emplace(parameters.At(i).key, entry->shown);
    if (values.empty())
        throw SettingsFileError(Text("txtNoSettingsInFile").arg(QFileInfo(path).fileName()).arg(parameters.Count()));
    return values;
}

QString OpenSettingsFile(const QString& path, const ControlDescList& parameters) {
    ProfileFile file;
    LoadForReading(file, path);
    const QString name = QFileInfo(path).fileName();
    const int total = parameters.Count();
    // Only what the file holds: a partial file, or a file of another kind
    // chosen by mistake, must not blank the rest of a module's whole plan.
    std::vector<const ControlDesc*> held;
    for (int i = 0; i < total; ++i)
        if (file.HasEntry(kSection, parameters.At(i).control->objectName().toStdWString()))
            held.push_back(&parameters.At(i));
    if (held.empty()) throw SettingsFileError(Text("txtNoSettingsInFile").arg(name).arg(total));
    for (const ControlDesc* row : held)
        SetControlValue(row->control,
                        QString::fromStdWString(file.ReadString(kSection, row->control->objectName().toStdWString())));
    const int found = static_cast<int>(held.size());
    QString line = found < total ? Text("txtOpenedSome")
                                       .arg(QString::number(found), QString::number(total), name,
                                            QString::number(total - found))
                                 : Text("txtOpened").arg(QString::number(found), name);
    // As the settings stand once every rule has run.
    int invalid = 0;
    for (const ControlDesc* row : held)
        if (const ParamDef* def = FindParameter(row->key.toStdString());
            def && !CheckValue(*def, GetControlValue(row->control).toStdWString()).Valid())
            ++invalid;
    if (invalid == 1) line += QLatin1Char(' ') + Text("txtFileValuesInvalidOne");
    else if (invalid > 1) line += QLatin1Char(' ') + Text("txtFileValuesInvalidMany").arg(invalid);
    return RestoredNote(file.Restored(), path) + line;
}

namespace {
using ValueOf = std::function<QString(const ControlDesc& row)>;

QString SaveWith(const QString& chosen, const ControlDescList& parameters, const ValueOf& valueOf) {
    const QString path = QFile::decodeName(SettingsFileName(Native(chosen)).c_str());
    const std::string native = Native(path);
    ProfileFile file;
    if (!file.Load(native)) {
        ThrowIfRefused(file, path);
        throw SettingsFileError(Text("txtUnableToWrite").arg(path));
    }
    bool restored = file.Restored();
    for (int i = 0; i < parameters.Count(); ++i) {
        const ControlDesc& row = parameters.At(i);
        file.WriteString(kSection, row.control->objectName().toStdWString(), valueOf(row).toStdWString());
    }
    if (!file.Save(native)) {
        ThrowIfRefused(file, path);
        throw SettingsFileError(Text("txtUnableToWrite").arg(path));
    }
    QString line = RestoredNote(restored || file.Restored(), path) +
                   Text("txtSaved").arg(QString::number(parameters.Count()), QFileInfo(path).fileName());
    // A UTF-8 or UTF-16 file keeps such characters; a Windows-1250 one, as
    // the module, gets "?" in their place.
    int unstorable = 0;
    for (int i = 0; i < parameters.Count(); ++i)
        if (!IsStorableText(valueOf(parameters.At(i)))) ++unstorable;
    if (unstorable) {
        const bool ansi = file.FileEncoding() == ProfileFile::Encoding::Ansi;
        line += QLatin1Char(' ');
        if (unstorable == 1) line += Text(ansi ? "txtSavedUnstorableOne" : "txtTextUnstorable");
        else line += Text(ansi ? "txtSavedUnstorableMany" : "txtTextsUnstorable").arg(unstorable);
    }
    return line;
}
}  // namespace

QString SaveSettingsFile(const QString& chosen, const ControlDescList& parameters) {
    return SaveWith(chosen, parameters, [](const ControlDesc& row) { return GetControlValue(row.control); });
}

QString SaveSettingsValues(const QString& chosen, const ControlDescList& parameters,
                           const std::map<QString, QString>& values) {
    return SaveWith(chosen, parameters, [&values](const ControlDesc& row) {
        const auto it = values.find(row.key);
        return it != values.end() ? it->second : GetControlValue(row.control);
    });
}

void SaveExportFile(const QString& path, const QByteArray& bytes) {
    if (!SaveWholeFile(Native(path), bytes.toStdString()).written)
        throw SettingsFileError(Text("txtUnableToWrite").arg(path));
}

}  // namespace varnex
