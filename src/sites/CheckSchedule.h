#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace varnex {

// When a site's unattended checks come: every so many days, within a time
// of day, and what a check that could not be made leads to.

// A time of day a check may call in: "01:00-05:00"; one that ends before it
// begins runs over midnight ("22:00-04:00"). Minutes since midnight; the end
// is not part of it.
struct CheckWindow {
    int fromMinute = 0;
    int toMinute = 0;
    bool Contains(int minuteOfDay) const;
};
// Nothing when `text` is no window; an empty text is no window either (any
// time of day is then fine).
std::optional<CheckWindow> ParseCheckWindow(const QString& text);
// Why `text` is no window, in a sentence's tail; empty when it is one or empty.
QString CheckWindowProblem(const QString& text);
// Whether a check may call at `local` (the runner's own time of day).
bool InCheckWindow(const QString& window, const QTime& local);

// Three tries, spaced, then the next period.
inline constexpr int kCheckTries = 3;
// The first retry's wait; the next waits twice as long.
inline constexpr qint64 kCheckRetryMs = 20 * 60 * 1000;

struct NextCheck {
    int tries = 0;      // failed tries so far in this period
    qint64 dueMs = 0;   // when the site is due again
};
// After a check at `now`: one that was made (whatever it found) starts the
// next period; one that could not be made is tried again, later each time,
// until the third, after which the site waits for its next period. A period
// of `days` ends at the start of that local day, so that a window early in
// the day finds the site due however late in its window the last check came.
NextCheck AfterCheck(bool made, int triesBefore, int days, const QDateTime& now, qint64 retryMs = kCheckRetryMs);

}  // namespace varnex
