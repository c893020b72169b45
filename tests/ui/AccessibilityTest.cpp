// What assistive technology finds in the program: every control of every
// window and page named and told apart, in each language and with a language
// file; the marks told as descriptions, with an event; the spin edit's value;
// the charts in words; and the reading order of the Tab key.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lang/LangMan.h"
#include "lang/Texts.h"
#include "lang/Translations.h"
#include "params/Catalogue.h"
#include "params/ControlCodec.h"
#include "sites/SiteStore.h"
#include "status/HistoryChart.h"
#include "support/AccessibilityAudit.h"
#include "support/WindowWithoutModule.h"
#include "ui/CompareWindow.h"
#include "ui/DatabaseDialog.h"
#include "ui/PageKit.h"
#include "ui/PwdForm.h"
#include "ui/SettingsListWindow.h"
#include "ui/SiteBook.h"
#include "ui/SiteArchiveWindow.h"
#include "ui/SiteDialog.h"
#include "ui/UsbConnectForm.h"
#include "ui/VersionsWindow.h"
#include "widgets/AccessibleEvents.h"
#include "widgets/SpinEdit.h"

namespace varnex {
namespace {

void Settle() {
    for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

std::string Findings(QWidget* root) {
    const testing::AccessibilityAudit audit = testing::Audit(root);
    std::string text;
    for (const auto& f : audit.findings)
        text += (f.problem + ": " + f.role + " \"" + f.name + "\" (" + f.object + ") in " + f.where + "\n")
                    .toStdString();
    return text;
}

// The events the program tells assistive technology, while it lives.
class HeardEvents {
public:
    HeardEvents() {
        previous = access::SetEventSink([this](QAccessibleEvent& event) {
            heard.push_back({event.object(), event.type()});
        });
    }
    ~HeardEvents() { access::SetEventSink(std::move(previous)); }
    int Count(const QObject* object, QAccessible::Event type) const {
        int n = 0;
        for (const auto& [o, t] : heard) n += o == object && t == type;
        return n;
    }
    void Clear() { heard.clear(); }

private:
    std::vector<std::pair<const QObject*, QAccessible::Event>> heard;
    access::EventSink previous;
};

// A language of a file, whose every text differs from the built-in ones: a
// name that comes from anywhere but the window's language shows.
QByteArray MarkedLanguageFile() {
    QByteArray file = "[Language]\nLanguage=Marked\n";
    for (const auto& entry : EnglishTable().entries) {
        if (entry.key == "Language" || entry.text.empty()) continue;
        file += QByteArray(entry.key.data(), qsizetype(entry.key.size())) + "=~" +
                QByteArray(entry.text.data(), qsizetype(entry.text.size())) + "\n";
    }
    return file;
}

class EveryWindow : public ::testing::TestWithParam<const char*> {
protected:
    EveryWindow() : previous(QDir::currentPath()) {
        QDir::setCurrent(dir.path());
        QFile file(dir.filePath("xx.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(MarkedLanguageFile());
        file.close();
        testing::ForgetStoredLanguage();
        controller = std::make_unique<MainController>(none);
        controller->execUsbConnectWindow = [](QDialog&) {};
        W().PageControl1->setTabVisible(TFormMain::kLogPage, true);
        W().show();
        statusPage = std::make_unique<WindowStatusPage>(*controller);
        Settle();  // the window's show sequence restores the stored language first
        controller->languageManager.ApplyLanguage(QLatin1String(GetParam()));
        Settle();
        EXPECT_EQ(controller->languageManager.code(), GetParam());
    }
    ~EveryWindow() override {
        statusPage.reset();
        controller.reset();
        QDir::setCurrent(previous);
    }
    TFormMain& W() { return controller->window; }
    QString Translate(const QString& key) { return controller->languageManager.Translate(key); }

    QTemporaryDir dir;
    QString previous;
    NoHidBackend none;
    std::unique_ptr<MainController> controller;
    std::unique_ptr<WindowStatusPage> statusPage;
};

// Every page and every window: each control a screen reader reaches has a
// name, no two of a kind read alike where they sit, and every field is tied
// to its caption (or named on purpose by its row and column).
TEST_P(EveryWindow, EveryControlIsNamedToldApartAndTiedToItsCaption) {
    for (int page = 0; page < W().PageControl1->count(); ++page) {
        W().PageControl1->setCurrentIndex(page);
        Settle();
        EXPECT_EQ(Findings(&W()), "") << "page " << W().PageControl1->tabText(page).toStdString();
    }

    const auto translate = [this](const QString& key) { return Translate(key); };
    TPwdForm password(&W(), {nullptr, nullptr, nullptr, translate});
    TUSBConnectForm connect(&W(), {translate, nullptr});
    connect.cbLanguage->addItems({"English", "Magyar"});
    const ControlDescList& rows = W().parameterList;
    CompareWindow compare({{&rows.At(0), "+361", "+362", "+362"}, {&rows.At(1), "1", "0", "0"}}, "site.ini", &W());
    SettingsListWindow list("Settings not valid", "These are not valid:", {"Setting", "Value", "Why"},
                            {{"Phone number 1", "x", "not a number"}}, {{"Show", "btnShow", true}, {"Cancel", "btnNo"}},
                            &W());
    VersionsWindow versions(rows, {{rows.At(0).key, QStringLiteral("+361"), QStringLiteral("+362")}}, "A", "B", &W());
    SiteDetails details;
    details.name = QStringLiteral("Brno warehouse");
    SiteDialog site(details, false, &W());
    DatabaseDialog database(dir.filePath("sites.db"), {"/dev/ttyUSB0"}, &W());
    const auto store = SiteStore::Open(dir.filePath("sites.db"));
    const qint64 id = store->CreateSite(details);
    SiteArchiveWindow archive(*store, id, details.name, &W());
    for (QWidget* window : std::initializer_list<QWidget*>{&password, &connect, &compare, &list, &versions, &site,
                                                           &database, &archive}) {
        window->show();
        Settle();
        EXPECT_EQ(Findings(window), "") << window->objectName().toStdString() << " "
                                        << window->metaObject()->className();
        window->hide();
    }
}

// A name made of a row and a column speaks the window's language, a language
// file's too, and follows a change of it.
TEST_P(EveryWindow, NamesOfRowAndColumnSpeakTheWindowsLanguage) {
    const auto caption = [this](const char* name) { return pagekit::CaptionText(W().Control<QWidget>(name)); };
    const auto name = [this](const char* control) {
        return QAccessible::queryAccessibleInterface(W().Control<QWidget>(control))->text(QAccessible::Name);
    };
    EXPECT_EQ(name("cbEvent1T1"), Text("txtNameCallTo").arg(caption("lbEvent1"), caption("lbT1")));
    EXPECT_EQ(name("cbEvent3S2"), Text("txtNameSmsTo").arg(caption("lbEvent3"), caption("lbS2")));
    EXPECT_EQ(name("edCID2"), Text("txtNameCidCode").arg(caption("lbEvent2")));
    if (QByteArray(GetParam()) == "xx") {
        EXPECT_TRUE(name("cbEvent1T1").startsWith(QLatin1Char('~'))) << name("cbEvent1T1").toStdString();
    }
    // The caption of a field is the one beside it, as it reads now.
    EXPECT_EQ(name("EditPhoneNumber2"), W().Control<QLabel>("lbTPhone2")->text());
    // A drop-down list reads as its item; the label tied to it says what it is.
    auto* ack = QAccessible::queryAccessibleInterface(W().Control<QWidget>("cmbACK3"));
    ASSERT_EQ(ack->relations(QAccessible::Label).size(), 1);
    EXPECT_EQ(ack->relations(QAccessible::Label).first().first->text(QAccessible::Name),
              Text("txtNameCell").arg(caption("lbTPhone3"), caption("lbTACK")));

    HeardEvents events;
    controller->languageManager.ApplyLanguage(QByteArray(GetParam()) == "hu" ? "ro" : "hu");
    EXPECT_EQ(name("cbEvent1T1"), Text("txtNameCallTo").arg(caption("lbEvent1"), caption("lbT1")));
    EXPECT_EQ(events.Count(W().Control<QWidget>("cbEvent1T1"), QAccessible::NameChanged), 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryWindow, ::testing::Values("en", "cz", "hu", "ro", "xx"));

using Marks = testing::WindowWithoutModule;

// A mark is also the control's description, in words (a caption, not a
// code), and assistive technology hears of each change of it.
TEST_F(Marks, AreDescriptionsToldAsTheyChange) {
    KnowTheModule();
    HeardEvents events;
    const auto description = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description).toStdString();
    };
    auto* phone = W().Control<QLineEdit>("EditPhoneNumber1");
    const QString was = phone->text();
    phone->setText("+36201234");
    EXPECT_EQ(description(phone),
              "Differs from the module, which holds " + (was.isEmpty() ? std::string("\"\"") : was.toStdString()));
    EXPECT_EQ(events.Count(phone, QAccessible::DescriptionChanged), 1);
    phone->setText("+362012345");
    EXPECT_EQ(events.Count(phone, QAccessible::DescriptionChanged), 1) << "the same mark: nothing new to tell";
    phone->setText(was);
    EXPECT_EQ(description(phone), "");
    EXPECT_EQ(events.Count(phone, QAccessible::DescriptionChanged), 2);

    // A setting shown by a row of buttons: the row is described, in captions.
    QWidget* modes = W().Control<QWidget>("rgIN1");
    auto* holder = W().Control<QWidget>("_edIN1");
    const QString mode = GetControlValue(holder);
    SetControlValue(holder, mode == "NC" ? "NO" : "NC");
    const QString shown = pagekit::CaptionText(W().Control<QWidget>(mode == "NC" ? "rlbOpenAct" : "rlbShortAct"));
    EXPECT_EQ(description(modes), "Differs from the module, which holds " + shown.toStdString());
    EXPECT_EQ(events.Count(modes, QAccessible::DescriptionChanged), 1);

    // Not valid: said first, then what the module holds.
    auto* alarm = W().Control<QWidget>("seAlarmMax");
    SetControlValue(alarm, "99");
    QApplication::processEvents();
    EXPECT_EQ(description(alarm).rfind("Not valid: not between 5 and 25.", 0), 0u) << description(alarm);
    EXPECT_GE(events.Count(alarm, QAccessible::DescriptionChanged), 1);
}

// The spin edit reads as a number in its range and steps as its arrows do;
// a text that is not a number has no value, and stays as it is.
TEST(SpinEditAccess, ValueRangeStepsAndEvents) {
    HeardEvents events;
    SpinEdit spin;
    spin.setRange(5, 25);
    spin.setText("10");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&spin);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::SpinBox);
    QAccessibleValueInterface* value = face->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 10);
    EXPECT_EQ(value->minimumValue().toInt(), 5);
    EXPECT_EQ(value->maximumValue().toInt(), 25);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);
    EXPECT_EQ(face->text(QAccessible::Value), "10");
    EXPECT_EQ(face->childCount(), 0) << "its editor is not a control of its own";

    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(spin.text(), "11");
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(spin.text(), "9");
    spin.setText("25");
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(spin.text(), "25") << "the range holds, as for the arrows";
    value->setCurrentValue(7);
    EXPECT_EQ(spin.text(), "7");
    EXPECT_GE(events.Count(&spin, QAccessible::ValueChanged), 5);

    spin.setText("1O");  // as a file may bring it
    EXPECT_FALSE(value->currentValue().isValid());
    EXPECT_EQ(face->text(QAccessible::Value), "1O");
    ASSERT_NE(face->textInterface(), nullptr);
    EXPECT_EQ(face->textInterface()->text(0, 2), "1O");

    spin.setReadOnly(true);
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    value->setCurrentValue(12);
    EXPECT_EQ(spin.text(), "1O") << "a read-only edit takes nothing";
}

// A chart reads as its latest, lowest and highest values and the time they
// span; a new summary is told once.
TEST(ChartAccess, SaysItsValuesInWords) {
    HeardEvents events;
    StatusHistory history;
    const auto start = StatusHistory::Clock::from_time_t(1765620000);
    HistoryChart chart(history, StatusHistory::kSignal, QString(), std::pair{0.0, 31.0});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&chart)->role(), QAccessible::Chart);
    EXPECT_EQ(chart.Summary(), "") << "nothing to say yet";
    int i = 0;
    for (const char* signal : {"20", "27", "18", "24"})
        history.Record("RFP", signal, start + std::chrono::seconds(5 * i++));
    chart.Refresh();
    const QLocale locale;
    const auto at = [&](int seconds) {
        return locale.toString(QDateTime::fromSecsSinceEpoch(1765620000 + seconds).time(), QLocale::ShortFormat);
    };
    EXPECT_EQ(chart.Summary(), Text("txtChartSummary").arg("24", "18", "27", at(0), at(15)));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&chart)->text(QAccessible::Description), chart.Summary());
    chart.Refresh();
    EXPECT_EQ(events.Count(&chart, QAccessible::DescriptionChanged), 1);
}

// A chart is drawn in the unit its value is written in, and a range of a few
// millivolts or a tenth of a degree is drawn as the small thing it is.
TEST(ChartUnits, TheUnitOfTheValueAndAMinimumSpan) {
    const auto start = StatusHistory::Clock::from_time_t(1765620000);
    struct Case {
        StatusHistory::Series series;
        const char* key;
        const char* unit;
        std::vector<const char*> values;
        double low, high;
        const char* latest;
    };
    const Case cases[] = {
        {StatusHistory::kVoltage, "VSU", " mV", {"12310", "12312", "12330"}, 12220, 12420, "12330 mV"},
        {StatusHistory::kVoltage, "VSU", " mV", {"11000", "13000"}, 11000, 13000, "13000 mV"},
        {StatusHistory::kSensorTemperature, "TPS", " \u00B0C", {"21.4", "21.5"}, 20.45, 22.45, "21.5 \u00B0C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latest);
        StatusHistory history;
        HistoryChart chart(history, c.series, QString::fromUtf8(c.unit), std::nullopt);
        chart.ShowAsThePageDoes();
        int i = 0;
        for (const char* value : c.values) history.Record(c.key, value, start + std::chrono::seconds(5 * i++));
        EXPECT_NEAR(chart.ShownRange().first, c.low, 0.01);
        EXPECT_NEAR(chart.ShownRange().second, c.high, 0.01);
        EXPECT_TRUE(chart.Summary().startsWith(Text("txtChartSummary").section(QLatin1Char('%'), 0, 0) +
                                               QString::fromUtf8(c.latest)))
            << chart.Summary().toStdString();
    }
}

using Reading = testing::WindowWithoutModule;

// The stops of the Tab key on the shown page, from the page tabs round to
// them again.
std::vector<std::string> TabStops(TFormMain& window) {
    QWidget* tabs = window.PageControl1->tabBar();
    tabs->setFocus();
    QApplication::processEvents();
    std::vector<std::string> stops;
    for (int i = 0; i < 400; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) break;
        QTest::keyClick(focus, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        if (!next || next == tabs) break;
        // A spin edit's focus lies in its editor.
        if (next->objectName() == QLatin1String("qt_spinbox_lineedit")) next = next->parentWidget();
        stops.push_back(next->objectName().toStdString());
    }
    return stops;
}

std::ptrdiff_t IndexOf(const std::vector<std::string>& stops, const std::string& name) {
    const auto it = std::find(stops.begin(), stops.end(), name);
    return it == stops.end() ? -1 : it - stops.begin();
}

// Tab goes round every page in reading order: the page tabs, the page, the
// bottom row; the notification grid is one stop, the arrows move within it.
TEST_F(Reading, TabGoesRoundTheSettingsInReadingOrder) {
    const std::vector<std::string> stops = TabStops(W());
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.back(), "cbLanguage") << "the bottom row ends the round, before the page tabs again";
    int boxes = 0;
    for (const std::string& stop : stops) boxes += stop.rfind("cbEvent", 0) == 0;
    EXPECT_EQ(boxes, 1) << "the notification grid is one stop";
    // Row by row: each phone with its acknowledgement, each event's code, its
    // boxes, its text.
    const std::vector<std::string> order{"btnOpen", "edFind", "EditPhoneNumber1", "cmbACK1", "EditPhoneNumber2",
                                         "EditPhoneNumberSu", "edCID1", "cbEvent1T1", "edSMS1", "edCID2", "edSMS2",
                                         "edSMS11", "seAlarmMax", "edTCentrPhone1", "seIn1Sensitivity",
                                         "tbMinTemp", "seRelay1Timed", "tbRelay2MaxTemp", "cbLanguage"};
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_GE(IndexOf(stops, order[i - 1]), 0) << order[i - 1];
        EXPECT_LT(IndexOf(stops, order[i - 1]), IndexOf(stops, order[i])) << order[i - 1] << " before " << order[i];
    }
    EXPECT_LT(IndexOf(stops, "cbLanguage") - IndexOf(stops, "edSMS11"), 100)
        << "the bottom row is not a hundred stops past the notifications";

    // Arrows move in the grid; Tab leaves it for the row's text.
    auto* first = W().Control<QCheckBox>("cbEvent1T1");
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cbEvent1T2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cbEvent2T2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cbEvent1IsCID") << "left of a row's first is the last before";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cbEvent1IsCID") << "nothing above the first row";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cbEvent1IsCID");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "edSMS1");
    // The grid's stop is now where the user left it.
    const std::vector<std::string> again = TabStops(W());
    EXPECT_EQ(IndexOf(again, "cbEvent1IsCID"), IndexOf(again, "edCID1") + 1);

    // A search that hides the stop's row leaves the grid a stop in a row
    // still shown.
    W().edFind->setText(QStringLiteral("battery"));
    QApplication::processEvents();
    int shown = 0;
    for (const std::string& stop : TabStops(W())) shown += stop.rfind("cbEvent", 0) == 0;
    EXPECT_EQ(shown, 1);
    W().edFind->clear();

    // Ctrl+Tab turns the page from wherever the focus is.
    W().edFind->setFocus();
    QTest::keyClick(W().edFind, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(W().PageControl1->currentIndex(), int(TFormMain::kStatusPage));
}

// The other pages, each read top to bottom, left to right, and the bottom row
// last.
TEST_F(Reading, TabReadsEveryOtherPageInOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(controller->siteBook->Open(dir.filePath(QStringLiteral("sites.db"))));
    W().PageControl1->setTabVisible(TFormMain::kLogPage, true);
    const struct {
        TFormMain::Page page;
        std::vector<std::string> order;
    } pages[] = {
        {TFormMain::kLogPage, {"MemoLog1", "MemoLog2", "MemoLog3", "btnSaveLog", "cbLanguage"}},
        {TFormMain::kModemPage, {"cbModemPortSel", "edCSDPhnr", "btCSDConnect", "btnSaveModemLog", "edATLogWin",
                                 "cbLanguage"}},
        {TFormMain::kSitesPage, {"btnSiteDatabase", "edSiteSearch", "cbSiteOrder", "lvSites", "btnNewSite",
                                 "cbHistoryKind", "lvSiteHistory", "cbLanguage"}},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(W().PageControl1->tabText(c.page).toStdString());
        W().SetActivePage(c.page);
        QApplication::processEvents();
        const std::vector<std::string> stops = TabStops(W());
        std::string all;
        for (const std::string& stop : stops) all += stop + " ";
        SCOPED_TRACE(all);
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            EXPECT_GE(IndexOf(stops, c.order[i - 1]), 0) << c.order[i - 1];
            EXPECT_LT(IndexOf(stops, c.order[i - 1]), IndexOf(stops, c.order[i]))
                << c.order[i - 1] << " before " << c.order[i];
        }
    }
}

TEST_F(Reading, TabReadsTheStatusValuesWithTheirCharts) {
    WindowStatusPage behaviour(*controller);
    W().SetActivePage(TFormMain::kStatusPage);
    QApplication::processEvents();
    const std::vector<std::string> stops = TabStops(W());
    const std::vector<std::string> order{"cbPauseRefresh", "btnExportHistory", "lbViTypeValue", "lbViFwVerValue",
                                         "lbStUptimeValue", "lbGsmSignalValue", "lbGsmSignalValueChart",
                                         "lbGsmUptimeValue", "lbSupplyVoltageValue", "lbSupplyVoltageValueChart",
                                         "lbMinVoltageValue", "lbActTempSensorValue", "lbInputsIN1Value",
                                         "lbRelay2Value", "cbLanguage"};
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_GE(IndexOf(stops, order[i - 1]), 0) << order[i - 1];
        EXPECT_LT(IndexOf(stops, order[i - 1]), IndexOf(stops, order[i])) << order[i - 1] << " before " << order[i];
    }
    // Each value is labelled by its caption.
    auto* value = W().Control<QLabel>("lbSupplyVoltageValue");
    QStringList labels;
    for (const auto& [label, relation] : QAccessible::queryAccessibleInterface(value)->relations(QAccessible::Label))
        labels << label->object()->objectName();
    EXPECT_TRUE(labels.contains("lbSupplyVoltage")) << labels.join(", ").toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(W().Control<QWidget>("lbSupplyVoltageValueChart"))
                  ->text(QAccessible::Name),
              Text("txtChartName").arg(pagekit::CaptionText(W().Control<QWidget>("lbSupplyVoltage"))));
}

}  // namespace
}  // namespace varnex
