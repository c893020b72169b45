// The window's first start on the screen this run is given (a screen of the
// offscreen platform and a scale, set by the test's registration): the whole
// window within the screen, and every SMS text whole wherever the screen has
// the room for it.
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <gtest/gtest.h>

#include "ui/FormMain.h"

namespace varnex {
namespace {

// Whether a line edit shows all of its text.
bool ShowsWhole(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QRect inside = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return edit->fontMetrics().horizontalAdvance(edit->text()) <= inside.width() - 4;
}

TEST(FirstStart, TheWindowFitsItsScreenAndShowsTheSmsTextsWhereThereIsRoom) {
    TFormMain window;
    window.SizeToTextsOnShow();
    window.show();
    QApplication::processEvents();
    const QRect room = window.screen()->availableGeometry();
    SCOPED_TRACE(QStringLiteral("%1x%2 at %3").arg(room.width()).arg(room.height()).arg(window.devicePixelRatio())
                     .toStdString());

    EXPECT_TRUE(room.contains(window.frameGeometry())) << "frame " << window.frameGeometry().width() << "x"
                                                       << window.frameGeometry().height();
    // What does not scroll is all there: the window is not below its layout's
    // least size.
    EXPECT_GE(window.width(), window.minimumSizeHint().width());
    EXPECT_GE(window.height(), window.minimumSizeHint().height());

    QStringList cut;
    int fields = 0;
    for (const QLineEdit* sms : window.tsSettings->findChildren<QLineEdit*>()) {
        if (!sms->objectName().startsWith(QLatin1String("edSMS"))) continue;
        ++fields;
        if (!ShowsWhole(sms)) cut << sms->text();
    }
    EXPECT_EQ(fields, 13);
    // A screen too narrow for them gets a window as wide as it is.
    if (window.frameGeometry().width() < room.width()) {
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
    }
    if (room.width() >= 1000) {
        EXPECT_TRUE(cut.isEmpty()) << "a common screen has the room: " << cut.join(QStringLiteral(" | ")).toStdString();
    }
}

}  // namespace
}  // namespace varnex
