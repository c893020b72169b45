#pragma once
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <map>
#include <vector>

#include "params/ControlDesc.h"

namespace varnex {

// A settings file that cannot be written or read; what() is the message the
// window shows, e.g. "Unable to write to /x/site.ini".
class SettingsFileError : public std::runtime_error {
public:
    explicit SettingsFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Both return the outcome line for the status bar. The dialogs only choose
// the path; these take it as it is.
//
// Open applies the entry of every row the file holds, in catalogue order,
// and leaves the others as they are; the outcome line says how many it set
// and how many of them are not valid, after a word on a half-saved file it
// put back first. A value the codec cannot convert throws
// ConversionError and leaves the rows from it on unchanged. A file that
// cannot be opened, is too large to be a settings file, or holds none of the
// settings throws SettingsFileError and changes nothing.
QString OpenSettingsFile(const QString& path, const ControlDescList& parameters);

// Save adds ".ini" where the name lacks it and writes every row's entry, in
// the file's own encoding (Windows-1250 for a new file). On failure (a file
// the user may not write, a place that cannot take it, a file too large to
// open, or to be once saved) the old file stays as it was and
// SettingsFileError is thrown. The outcome line
// counts the texts that hold characters the module cannot store.
QString SaveSettingsFile(const QString& path, const ControlDescList& parameters);

// Save of the given values (by key) in place of the controls': a file byte
// for byte as Save would write it with the window holding them. A setting
// the values lack is the control's.
QString SaveSettingsValues(const QString& path, const ControlDescList& parameters,
                           const std::map<QString, QString>& values);

// Writes an export (a report, a log, a history) as SaveWholeFile does: a
// target that is there and is no regular file (a folder, a FIFO, a device)
// is refused, and so is any failure, with SettingsFileError "Unable to
// write to PATH", the target left as it was.
void SaveExportFile(const QString& path, const QByteArray& bytes);

// A setting whose value in a settings file differs from the window's.
struct FileDifference {
    const ControlDesc* row;
    QString window;  // the control's value text
    QString file;    // the file's value as the control would show it
    QString stored;  // the file's value as it stands there
};

// Every setting the file holds, by key, its value as the control would show
// it, without touching the controls. A file that cannot be read or holds
// none of the settings throws SettingsFileError, as for Open.
std::map<QString, QString> SettingsFileValues(const QString& path, const ControlDescList& parameters);

// Every setting the file holds an entry for whose value differs from its
// control, in catalogue order, without touching the controls. A file that
// cannot be read throws SettingsFileError, as for Open.
std::vector<FileDifference> CompareWithSettingsFile(const QString& path, const ControlDescList& parameters);

}  // namespace varnex
