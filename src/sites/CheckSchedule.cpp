/*
 * Decides when a site's unattended checks may run and when the site is next due. A window text
 * "HH:MM-HH:MM" is parsed into minutes since midnight, which InCheckWindow tests against the
 * runner's local time. AfterCheck turns a check's outcome into a try count and a due time: retries
 * with a doubling wait, then the start of the local day a period later.
 */
#include "sites/CheckSchedule.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace varnex {

bool CheckWindow::Contains(int minute) const {
    if (fromMinute == toMinute) return true;  // the whole day
    if (fromMinute < toMinute) return minute >= fromMinute && minute < toMinute;
    // An end before the start wraps past midnight. For 22:00-04:00 (1320 to 240), 23:00 (1380) and
    // 03:00 (180) match, while 12:00 (720) does not.
    return minute >= fromMinute || minute < toMinute;
}

namespace {
std::optional<int> Minute(const QString& hhmm) {
    // The hour may drop its leading zero, so "7:05" reads as 425.
    static const QRegularExpression time(QStringLiteral("^([01]?\\d|2[0-3]):([0-5]\\d)$"));
    const auto m = time.match(hhmm.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}
}  // namespace

std::optional<CheckWindow> ParseCheckWindow(const QString& text) {
    const QStringList ends = text.split(QLatin1Char('-'));
    // Text with no dash or with more than one dash is rejected.
    if (ends.size() != 2) return std::nullopt;
    const auto from = Minute(ends[0]), to = Minute(ends[1]);
    if (!from || !to) return std::nullopt;
    return CheckWindow{*from, *to};
}

QString CheckWindowProblem(const QString& text) {
    if (text.trimmed().isEmpty() || ParseCheckWindow(text)) return {};
    return QStringLiteral("%1 is no time of day: give it as HH:MM-HH:MM, for example 01:00-05:00").arg(text);
}

bool InCheckWindow(const QString& window, const QTime& local) {
    if (window.trimmed().isEmpty()) return true;
    const auto parsed = ParseCheckWindow(window);
    // A window that cannot be read never keeps a site from its checks.
    return !parsed || parsed->Contains(local.hour() * 60 + local.minute());
}

NextCheck AfterCheck(bool made, int triesBefore, int days, const QDateTime& now, qint64 retryMs) {
    const int tries = made ? 0 : triesBefore + 1;
    // With the default 20 minutes, the first failure waits 20 minutes and the second waits 40. The
    // third failure falls through with tries reset to 0.
    if (!made && tries < kCheckTries) return {tries, now.toMSecsSinceEpoch() + retryMs * (qint64{1} << (tries - 1))};
    // A site without a period (checked because all were asked) is due at once.
    if (days <= 0) return {0, now.toMSecsSinceEpoch()};
    const QDate day = now.date().addDays(days);
    // Building the day start in the same zone or offset as `now` keeps the period ending at local
    // midnight.
    const QDateTime next = now.timeSpec() == Qt::TimeZone ? day.startOfDay(now.timeZone())
                                                           : day.startOfDay(now.timeSpec(), now.offsetFromUtc());
    return {0, next.toMSecsSinceEpoch()};
}

}  // namespace varnex
