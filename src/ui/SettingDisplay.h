#pragma once
#include <QString>

#include "params/ControlDesc.h"

class QWidget;

namespace varnex {

// The name a user knows a setting by, in the window's language: the boxes
// around it, the label of its row, the heading of its column and its own
// caption, for example "Relay 1 › Relay control › Activation event › IN1 Alarm".
QString SettingCaption(const ControlDesc& setting);

// A value text as the window shows it: a tick or an empty box, a list's item,
// a number with its unit, a text as it is.
QString DisplayValue(const QWidget* control, const QString& value);

}  // namespace varnex
