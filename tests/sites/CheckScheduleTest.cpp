// When unattended checks come: a time of day and what a try leads to.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "sites/CheckSchedule.h"

namespace varnex {
namespace {

TEST(CheckWindow, TimesOfDayIncludingOverMidnightAndWhatIsNoWindow) {
    const struct {
        const char* window;
        const char* time;
        bool inside;
    } cases[] = {
        {"01:00-05:00", "01:00", true},  {"01:00-05:00", "04:59", true},  {"01:00-05:00", "05:00", false},
        {"01:00-05:00", "00:59", false}, {"22:00-04:00", "23:30", true},  {"22:00-04:00", "03:59", true},
        {"22:00-04:00", "12:00", false}, {"", "12:00", true},             {"7:30-9:00", "08:00", true},
        {"00:00-00:00", "13:13", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " at " + c.time);
        EXPECT_EQ(InCheckWindow(QString::fromLatin1(c.window), QTime::fromString(QString::fromLatin1(c.time), "HH:mm")),
                  c.inside);
        EXPECT_TRUE(CheckWindowProblem(QString::fromLatin1(c.window)).isEmpty());
    }
    for (const char* bad : {"25:00-01:00", "01:00", "1-5", "01:00-05:60", "01:00-05:00-06:00", "a-b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseCheckWindow(QString::fromLatin1(bad)));
        EXPECT_FALSE(CheckWindowProblem(QString::fromLatin1(bad)).isEmpty());
    }
}

// Three tries, each retry later than the last, then the next period, which
// starts at the beginning of its day so that an early window finds it due.
TEST(AfterCheck, RetriesAreSpacedAndTheThirdFailureWaitsForTheNextPeriod) {
    const QDateTime now(QDate(2026, 12, 13), QTime(4, 50), QTimeZone::utc());
    const qint64 t = now.toMSecsSinceEpoch(), minute = 60'000;
    const qint64 nextWeek = QDateTime(QDate(2026, 12, 20), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    const struct {
        bool made;
        int triesBefore, days;
        int tries;
        qint64 due;
    } cases[] = {
        {true, 0, 7, 0, nextWeek},     {true, 2, 7, 0, nextWeek},      {false, 0, 7, 1, t + 20 * minute},
        {false, 1, 7, 2, t + 40 * minute}, {false, 2, 7, 0, nextWeek}, {true, 0, 0, 0, t},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.made << " after " << c.triesBefore << " tries, every " << c.days);
        const NextCheck next = AfterCheck(c.made, c.triesBefore, c.days, now);
        EXPECT_EQ(next.tries, c.tries);
        EXPECT_EQ(next.dueMs, c.due);
    }
}

}  // namespace
}  // namespace varnex
