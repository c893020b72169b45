#pragma once
// The one way the program tells assistive technology that something it reads
// has changed. The toolkit passes the events on to the accessibility bus
// while a screen reader listens; a test may stand in between to see them.
#include <QAccessible>
#include <functional>

class QWidget;

namespace varnex::access {

using EventSink = std::function<void(QAccessibleEvent& event)>;

// Replaces where events go (empty: the toolkit); returns the one replaced.
EventSink SetEventSink(EventSink sink);

// `widget` now holds `value`.
void TellValue(QWidget* widget, const QVariant& value);
// The toolkit itself tells the bus of a name or description set on a
// widget; a sink that stands in hears of it here too.
void ToldByToolkit(QWidget* widget, QAccessible::Event kind);

}  // namespace varnex::access
