#pragma once
#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

namespace varnex {

// A save dialog for a file of the kind `filter` names ("PDF (*.pdf)"): a
// name typed without an extension gets the filter's, so that the file has
// the type it was saved as, and the dialog asks before replacing that file.
std::unique_ptr<QFileDialog> ExportFileDialog(QWidget* parent, const QString& filter);

}  // namespace varnex
