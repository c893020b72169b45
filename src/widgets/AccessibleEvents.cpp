/*
 * Sends accessibility events to an installed sink when one is set, else to the toolkit's own
 * update; SetEventSink swaps sinks and returns the previous one for restoring.
 */
#include "widgets/AccessibleEvents.h"

#include <QWidget>
#include <utility>

namespace varnex::access {
namespace {

EventSink& Sink() {
    static EventSink sink;
    return sink;
}

void Send(QAccessibleEvent& event) {
    if (Sink()) Sink()(event);
    else QAccessible::updateAccessibility(&event);
}

}  // namespace

EventSink SetEventSink(EventSink sink) { return std::exchange(Sink(), std::move(sink)); }

void ToldByToolkit(QWidget* widget, QAccessible::Event kind) {
    // Toolkit-raised events go only to an installed sink; without one nothing is sent.
    if (!widget || !Sink()) return;
    QAccessibleEvent event(widget, kind);
    Sink()(event);
}

void TellValue(QWidget* widget, const QVariant& value) {
    if (!widget) return;
    QAccessibleValueChangeEvent event(widget, value);
    Send(event);
}

}  // namespace varnex::access
