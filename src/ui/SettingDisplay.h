#pragma once
#include <QString>
#include <QStringList>

#include "params/ControlDesc.h"

class QGridLayout;
class QWidget;

namespace varnex {

// The name a user knows a setting by, in the window's language: the boxes
// around it, then its own caption where it has one ("Relay 1 › Relay control ›
// Activation event › IN2 Alarm"), or else the label of its row and the heading
// of its column ("01. IN1 Alarm › T1"). A hidden holder is named as what
// shows it. Each caption appears once.
QString SettingCaption(const ControlDesc& setting);

// The caption a setting's control carries itself (a check box's text), if any.
QString OwnCaptionOf(const ControlDesc& setting);

// Where a setting's control stands in a grid of the page, if it does.
struct GridPlace {
    QGridLayout* grid = nullptr;
    int row = 0, column = 0;
};
GridPlace GridPlaceOf(const ControlDesc& setting);
// The words of a cell of a grid that holds a label, or labels stacked there;
// and the same line by line, as they stand there.
QString GridCellText(QGridLayout* grid, int row, int column);
QStringList GridCellLines(QGridLayout* grid, int row, int column);

// A value text as the window shows it: a tick or an empty box, a list's item,
// a number with its unit, a text as it is.
QString DisplayValue(const QWidget* control, const QString& value);

}  // namespace varnex
