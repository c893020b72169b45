/*
 * Builds a save dialog for one filter, taking the extension of the filter's first pattern as the
 * suffix added to a name typed without one.
 */
#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace varnex {

std::unique_ptr<QFileDialog> ExportFileDialog(QWidget* parent, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    // The first pattern's extension: "Text (*.txt *.log)" gives "txt".
    static const QRegularExpression firstExtension(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = firstExtension.match(filter);
    // A filter with no "*.ext" pattern, such as "All (*)", sets no default suffix, so names stay
    // as typed.
    if (match.hasMatch()) dialog->setDefaultSuffix(match.captured(1));
    return dialog;
}

}  // namespace varnex
