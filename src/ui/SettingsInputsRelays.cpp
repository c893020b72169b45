// The settings page's inputs, temperature and relay sections. The visible radio
// buttons and radio groups here mirror hidden value holders; they start out
// showing what their holder holds.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Accessibility.h"
#include "ui/PageKit.h"
#include "widgets/RadioGroup.h"
#include "widgets/SpinEdit.h"

namespace varnex::settings {

using namespace pagekit;

namespace {

// Only a QLineEdit holder yields text; any other holder gives an empty string, which matches no
// mode code, so ModeIndex returns -1 and SelectByCode falls back to its fallback button, if it has
// one.
QString HolderText(QWidget* holder) {
    if (auto* edit = qobject_cast<QLineEdit*>(holder)) return edit->text();
    return {};
}

// Takes the named slider from the catalogue. Ticks are drawn every 10 units below the bar, and
// Page Up or Page Down moves it 5 units. The 220 pixel minimum keeps the bar readable when its
// grid column is narrow.
QSlider* TemperatureBar(CatalogueControls& controls, const QString& name) {
    auto* bar = controls.Take<QSlider>(name);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(10);
    bar->setPageStep(5);
    bar->setMinimumWidth(220);
    SetUnit(bar, QStringLiteral("\u00B0C"));
    return bar;
}

// The label starts with placeholder text, and its width is reserved so the label does not resize
// as the reading changes.
QLabel* DegreeLabel(const QString& name, const QString& text) {
    QLabel* label = Label(name, text);
    ReserveDegreeWidth(label);
    return label;
}

// Minimum and maximum rows of a temperature pair, appended to the grid. The
// pair's controls share a stem: "" for the alarm thresholds, "Relay1", "Relay2".
void TemperatureRows(QGridLayout* grid, int row, CatalogueControls& controls, const QString& stem) {
    // Fills columns 0 to 2 of rows `row` and `row + 1`: caption, slider, degree reading. Column 3
    // is left free, and both callers stretch it. For example, the stem "Relay2" names the controls
    // "lbRelay2MinTemp", "tbRelay2MinTemp", "lbRelay2MinCelsius" and the matching Max names.
    grid->addWidget(Label("lb" + stem + "MinTemp", QStringLiteral("Min. temperature threshold:")), row, 0);
    grid->addWidget(TemperatureBar(controls, "tb" + stem + "MinTemp"), row, 1);
    grid->addWidget(DegreeLabel("lb" + stem + "MinCelsius", QStringLiteral("0 \u00B0C")), row, 2);
    grid->addWidget(Label("lb" + stem + "MaxTemp", QStringLiteral("Max. temperature threshold:")), row + 1, 0);
    grid->addWidget(TemperatureBar(controls, "tb" + stem + "MaxTemp"), row + 1, 1);
    grid->addWidget(DegreeLabel("lb" + stem + "MaxCelsius", QStringLiteral("40 \u00B0C")), row + 1, 2);
}

// An input's mode group: bare buttons, one per table row, drawn without a frame
// so that each button sits on the line of its mode label.
RadioGroup* InputModes(const char* name, int items, int rowHeight, int spacing) {
    // The items are empty strings, so no button has its own text. Each button gets the same fixed
    // height as the table rows, and the group's spacing is passed in from the table. Button i then
    // lands on table row i + 1 when the group is placed at row 1 with top alignment.
    auto* group = new RadioGroup;
    group->setObjectName(QLatin1String(name));
    group->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin: 0px; padding: 0px; }"));
    group->setItems(QStringList(items, QString()));
    group->layout()->setContentsMargins(0, 0, 0, 0);
    group->layout()->setSpacing(spacing);
    for (int i = 0; i < items; ++i) group->button(i)->setFixedHeight(rowHeight);
    return group;
}

// "NO" gives 0, "NC" gives 1, "CA" gives 2; any other code, including an empty one, gives -1.
int ModeIndex(const QString& code) {
    const QStringList codes{QStringLiteral("NO"), QStringLiteral("NC"), QStringLiteral("CA")};
    return static_cast<int>(codes.indexOf(code));
}

// The empty stem makes this pair the alarm thresholds: "tbMinTemp" and "tbMaxTemp".
QWidget* TemperatureGroup(CatalogueControls& controls) {
    QGroupBox* box = GroupBox(QStringLiteral("gbTemp"), QStringLiteral(" Temperature "));
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(kSpacing * 2);
    TemperatureRows(grid, 0, controls, QString());
    grid->setColumnStretch(3, 1);
    return box;
}

}  // namespace

// The table grid holds the mode buttons. The times grid is appended to `aligned` for the caller;
// the table grid is not.
QWidget* InputsSection(CatalogueControls& controls, QList<QGridLayout*>& aligned) {
    QLabel* in1 = Label("lbIN1", QStringLiteral("IN1"));
    QLabel* in2 = Label("lbIN2", QStringLiteral("IN2"));
    QLabel* shortActive = Label("rlbShortAct", QStringLiteral("Normally open"));
    QLabel* openActive = Label("rlbOpenAct", QStringLiteral("Normally closed"));
    QLabel* carAlarm = Label("lbCarAlarm",
        QStringLiteral("Car alarm adaptation  (Activation on impulses received in a regular rhythm)"));
    QLabel* sensorLabel = Label("lbTempSens", QStringLiteral("Temperature sensor"));
    auto* sensor = controls.Take<QCheckBox>(QStringLiteral("cbTempSens"));

    // Rows of one fixed height, so the buttons inside the groups meet their labels.
    const int spacing = kSpacing;
    // A throwaway radio button gives a radio button's natural height without adding one to the
    // page.
    QRadioButton probe;
    // The tallest of the three hints plus 4 pixels. For example, hints of 20, 18 and 17 give a row
    // height of 24.
    const int rowHeight = std::max({probe.sizeHint().height(), sensor->sizeHint().height(),
                                    shortActive->sizeHint().height()}) + 4;

    // The fourth item of IN1 lies under the sensor check box; choosing it is
    // choosing car-alarm mode, so the user never sees it.
    RadioGroup* modes1 = InputModes("rgIN1", 4, rowHeight, spacing);
    // Hidden rather than removed, so the group still has four items.
    modes1->button(3)->hide();
    RadioGroup* modes2 = InputModes("rgIN2", 3, rowHeight, spacing);
    const QStringList modeCodes{QStringLiteral("NO"), QStringLiteral("NC"), QStringLiteral("CA")};
    // Each input gets the same treatment: a hidden holder named "_edIN1" or "_edIN2" is taken next
    // to its group. The holder's codes are shown through the three row labels. The group then
    // starts on the item that matches the holder's text.
    for (auto [modes, name, input] : {std::tuple{modes1, "_edIN1", in1}, std::tuple{modes2, "_edIN2", in2}}) {
        QWidget* holder = controls.TakeHidden(QLatin1String(name), modes);
        ShowCodesAs(holder, modeCodes, {shortActive, openActive, carAlarm});
        modes->setItemIndex(ModeIndex(HolderText(holder)));
        // The buttons have no caption of their own: their column and row say it.
        QLabel* rows[] = {shortActive, openActive, carAlarm};
        // For example, IN2's second button is named from "IN2" and "Normally closed". Only the
        // three visible buttons are composed; IN1's hidden fourth button is not.
        for (int i = 0; i < 3; ++i) access::Compose(modes->button(i), "txtNameCell", {input, rows[i]});
        access::Compose(modes, nullptr, {input});
    }
    access::Compose(sensor, nullptr, {sensorLabel});

    // Row 0 holds the IN1 and IN2 headings. Rows 1 to 3 hold the two mode groups, each spanning
    // three rows beside the three mode labels in column 2. Row 4 holds the sensor box under IN1's
    // column.
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(kSpacing * 3);
    table->setVerticalSpacing(spacing);
    table->addWidget(in1, 0, 0, Qt::AlignHCenter);
    table->addWidget(in2, 0, 1, Qt::AlignHCenter);
    table->addWidget(modes1, 1, 0, 3, 1, Qt::AlignHCenter | Qt::AlignTop);
    table->addWidget(modes2, 1, 1, 3, 1, Qt::AlignHCenter | Qt::AlignTop);
    table->addWidget(shortActive, 1, 2);
    table->addWidget(openActive, 2, 2);
    table->addWidget(carAlarm, 3, 2);
    table->addWidget(sensor, 4, 0, Qt::AlignHCenter);
    table->addWidget(sensorLabel, 4, 2);
    // Row 0, the headings row, keeps its natural height. Only rows that must meet a button are
    // raised to rowHeight.
    for (int row = 1; row <= 4; ++row) table->setRowMinimumHeight(row, rowHeight);
    // The narrow columns are as wide as their headings need, but never narrower
    // than a button.
    table->setColumnMinimumWidth(0, rowHeight);
    table->setColumnMinimumWidth(1, rowHeight);
    table->setColumnStretch(2, 1);

    // Three caption and spin-edit pairs, one per line. The spin edits are left-aligned, and the
    // empty column 2 takes the spare width.
    auto* times = new QGridLayout;
    aligned.append(times);
    times->setHorizontalSpacing(kSpacing * 2);
    times->setVerticalSpacing(kSpacing);
    times->addWidget(Label("lbIN1Sensitivity", QStringLiteral("IN1 input sensitivity (msec.):")), 0, 0);
    times->addWidget(controls.Take<SpinEdit>(QStringLiteral("seIn1Sensitivity")), 0, 1, Qt::AlignLeft);
    times->addWidget(Label("lbIN2Sensitivity", QStringLiteral("IN2 input sensitivity (msec.):")), 1, 0);
    times->addWidget(controls.Take<SpinEdit>(QStringLiteral("seIn2Sensitivity")), 1, 1, Qt::AlignLeft);
    times->addWidget(Label("lbCarAlarmInterval",
                           QStringLiteral("Signal interval minimum period of time (seconds):")), 2, 0);
    times->addWidget(controls.Take<SpinEdit>(QStringLiteral("seCarAlarmSec")), 2, 1, Qt::AlignLeft);
    times->setColumnStretch(2, 1);

    auto* body = new QVBoxLayout;
    body->setSpacing(kSectionSpacing);
    body->addLayout(table);
    body->addLayout(times);
    body->addWidget(TemperatureGroup(controls));
    // The three parts are stacked kSectionSpacing apart under the "Inputs" heading: the mode
    // table, the timing grid and the temperature box.
    return Section(Label("lnInputs", QStringLiteral("Inputs")), body);
}

namespace {

// Relay captions that differ only by the relay's number.
QByteArray Name(const char* pattern, int relay) {
    // Every '#' is replaced, not just the first. For example, "cbRelay#Z1Alarm" with relay 2
    // becomes "cbRelay2Z1Alarm".
    QByteArray name(pattern);
    name.replace('#', QByteArray::number(relay));
    return name;
}

// The closing stretch keeps the boxes at the top when a neighbour in the same grid row makes this
// group taller.
QGroupBox* EventGroup(const QByteArray& name, const QString& title, QList<QCheckBox*> boxes) {
    QGroupBox* group = GroupBox(QString::fromLatin1(name), title);
    // No frame of their own: they sit two frames deep already.
    group->setStyleSheet(QStringLiteral(
        "QGroupBox { border: none; margin-top: 1.3em; padding-top: 0px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 0px; }"));
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(kSpacing, 2, kSpacing, 0);
    column->setSpacing(2);
    for (QCheckBox* box : boxes) column->addWidget(box);
    column->addStretch(1);
    return group;
}

QCheckBox* Captioned(CatalogueControls& controls, const QByteArray& name, const QString& text) {
    // The caption is set here, on top of whatever text the catalogue control already had.
    auto* box = controls.Take<QCheckBox>(QString::fromLatin1(name));
    box->setText(text);
    return box;
}

// Five boxes, in the order T1 to T4, then unknown. For relay 1 and edge "Start", the names run
// from "cbRelay1T1Start" to "cbRelay1T4Start", then "cbRelay1UnknownStart".
QList<QCheckBox*> CallBoxes(CatalogueControls& controls, int relay, const char* edge) {
    QList<QCheckBox*> boxes;
    for (int t = 1; t <= 4; ++t) {
        const QByteArray name = "cbRelay" + QByteArray::number(relay) + "T" + QByteArray::number(t) + edge;
        boxes.append(Captioned(controls, name, QStringLiteral("Call from T%1 phone number").arg(t)));
    }
    const QByteArray unknown = "cbRelay" + QByteArray::number(relay) + "Unknown" + edge;
    boxes.append(Captioned(controls, unknown, QStringLiteral("Call from unknown phone number")));
    return boxes;
}

// Checks the one button of a row whose code matches the holder's text.
void SelectByCode(const QList<QRadioButton*>& buttons, const QStringList& codes, QWidget* holder,
                  QRadioButton* fallback) {
    // The holder's text is looked up in `codes`, and the button at the same position is checked.
    // `buttons` and `codes` must have matching order and length. If the code is not found and
    // there is no fallback, no button is checked.
    ShowCodesAs(holder, codes, QList<QWidget*>(buttons.begin(), buttons.end()));
    const auto index = codes.indexOf(HolderText(holder));
    if (index >= 0) buttons[index]->setChecked(true);
    else if (fallback) fallback->setChecked(true);
}

QWidget* RelayGroup(CatalogueControls& controls, int relay) {
    const QString r = QString::number(relay);
    // The outer frame for one relay. It holds the mode row, then the control box.
    QGroupBox* box = GroupBox("gbRelay" + r, QStringLiteral(" Relay %1 ").arg(relay));

    // Timed or bistable: a row of its own so its buttons exclude only each other.
    auto* modeRow = new QWidget;
    // Timed comes first with its seconds field, then a fixed gap, then bistable. The stretch
    // pushes them all to the left.
    auto* modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    QRadioButton* timed = Radio("rbRelay" + r + "Timed", QStringLiteral("Timed (1-9999 sec):"));
    QRadioButton* bistable = Radio("rbRelay" + r + "Bistable", QStringLiteral("Bistable (deactivation event requested)"));
    modeLayout->addWidget(timed);
    auto* seconds = controls.Take<SpinEdit>("seRelay" + r + "Timed");
    modeLayout->addWidget(seconds);
    // The seconds field has no caption of its own; it is named from the relay frame and the Timed
    // button.
    access::Compose(seconds, "txtNameCell", {box, timed});
    modeLayout->addSpacing(kSectionSpacing * 2);
    modeLayout->addWidget(bistable);
    modeLayout->addStretch(1);
    // The cast gives null when the holder is not a check box. The next line then checks Bistable,
    // as it does for an unchecked holder.
    auto* timedHolder = qobject_cast<QCheckBox*>(controls.TakeHidden("_cbRelay" + r + "Timed", modeRow));
    ShowCodesAs(timedHolder, {QStringLiteral("1"), QStringLiteral("0")}, {timed, bistable});
    (timedHolder && timedHolder->isChecked() ? timed : bistable)->setChecked(true);

    QGroupBox* control = GroupBox("gbRelay" + r + "Control", QStringLiteral(" Relay control "));
    auto* grid = new QGridLayout(control);
    grid->setHorizontalSpacing(kSpacing);
    grid->setVerticalSpacing(kSpacing);
    // Column 0 stays empty. Its width plus the grid's spacing comes to kIndent, so column 1 starts
    // exactly kIndent in from the grid's left edge.
    grid->setColumnMinimumWidth(0, kIndent - grid->horizontalSpacing());

    QRadioButton* onAlarm = Radio("rbRelay" + r + "ControlAlarm", QStringLiteral("On alarm event"));
    QRadioButton* onCall = Radio("rbRelay" + r + "ControlPhone", QStringLiteral("On incoming call"));
    QRadioButton* onTemp = Radio("rbRelay" + r + "ControlTemp", QStringLiteral("On temperature event"));
    // Codes 0, 1 and 2 select alarm, call and temperature. Any other holder text checks On
    // incoming call.
    SelectByCode({onAlarm, onCall, onTemp}, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")},
                 controls.TakeHidden("_edRelay" + r + "Control", control), onCall);

    // The three control modes share one layout. Each mode button spans all four columns of its
    // row, and the groups it governs sit indented below it in columns 1 and 2.
    grid->addWidget(onAlarm, 0, 0, 1, 4);
    grid->addWidget(EventGroup(Name("gbRelay#AlarmStartEvent", relay), QStringLiteral(" Activation event "),
                               {Captioned(controls, Name("cbRelay#Z1Alarm", relay), QStringLiteral("IN1 Alarm")),
                                Captioned(controls, Name("cbRelay#Z2Alarm", relay), QStringLiteral("IN2 Alarm"))}),
                    1, 1);
    grid->addWidget(EventGroup(Name("gbRelay#AlarmStopEvent", relay), QStringLiteral(" Deactivation event "),
                               {Captioned(controls, Name("cbRelay#Z1Restore", relay), QStringLiteral("IN1 restore")),
                                Captioned(controls, Name("cbRelay#Z2Restore", relay), QStringLiteral("IN2 restore"))}),
                    1, 2);

    // Row 2 is the call mode, row 3 holds its start and stop groups, and row 4 holds the response
    // SMS box across columns 1 to 3.
    grid->addWidget(onCall, 2, 0, 1, 4);
    // The two relays' translations differ here, and so do their English captions.
    const QString callStart = relay == 1 ? QStringLiteral(" Activation ") : QStringLiteral(" Activation event ");
    // The boxes of both groups read alike: their names say the relay and the group.
    for (auto [name, caption, edge, column] :
         {std::tuple{"gbRelay#PhoneStartEvent", callStart, "Start", 1},
          std::tuple{"gbRelay#PhoneStopEvent", QStringLiteral(" Deactivation event "), "Stop", 2}}) {
        // "Start" and "Stop" become part of each box's name, keeping the two groups' boxes apart.
        const QList<QCheckBox*> calls = CallBoxes(controls, relay, edge);
        QGroupBox* group = EventGroup(Name(name, relay), caption, calls);
        // Each box is named from the relay frame, its group and itself, since the box captions
        // repeat across groups and relays.
        for (QCheckBox* call : calls) access::Compose(call, "txtNameInGroup", {box, group, call});
        grid->addWidget(group, 3, column);
    }
    grid->addWidget(Captioned(controls, Name("rbRelay#SendAnswerSMS", relay), QStringLiteral("Send response SMS")),
                    4, 1, 1, 3);

    grid->addWidget(onTemp, 5, 0, 1, 4);
    auto* thresholds = new QGridLayout;
    thresholds->setHorizontalSpacing(kSpacing * 2);
    // The stem "Relay1" or "Relay2" gives this relay its own slider names, separate from the alarm
    // pair in the inputs section.
    TemperatureRows(thresholds, 0, controls, "Relay" + r);
    thresholds->setColumnStretch(3, 1);
    // Rows 5 to 7 make up the temperature mode: its button, the threshold pair indented under it,
    // then the four range modes.
    grid->addLayout(thresholds, 6, 1, 1, 3);

    // The temperature modes: their own container, so they exclude only each other.
    auto* tempModes = new QWidget;
    auto* tempLayout = new QVBoxLayout(tempModes);
    tempLayout->setContentsMargins(0, 0, 0, 0);
    tempLayout->setSpacing(2);
    const QList<QRadioButton*> inOut{
        Radio("rbRelay" + r + "TempIn", QStringLiteral("Activate the relay within the temperature range")),
        Radio("rbRelay" + r + "TempOut", QStringLiteral("Activate the relay out of the temperature range")),
        Radio("rbRelay" + r + "TempPlus",
              QStringLiteral("Activate above the max. temp. threshold, and deactivate below the min. threshold")),
        Radio("rbRelay" + r + "TempMinus",
              QStringLiteral("Activate below the min. temp. threshold, and deactivate above the max. threshold")),
    };
    for (QRadioButton* button : inOut) tempLayout->addWidget(button);
    // No fallback here: a holder text other than 0 to 3 leaves all four buttons unchecked.
    SelectByCode(inOut, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                 controls.TakeHidden("_edRelay" + r + "TempInOut", tempModes), nullptr);
    grid->addWidget(tempModes, 7, 1, 1, 3);
    // Column 3 has no widget of its own. Its stretch soaks up spare width, so the event groups in
    // columns 1 and 2 keep their natural widths.
    grid->setColumnStretch(3, 1);

    auto* column = new QVBoxLayout(box);
    column->setSpacing(kSpacing);
    column->addWidget(modeRow);
    column->addWidget(control);
    return box;
}

}  // namespace

// Relay 1 above relay 2. Each relay's control names are built from its number, so the two groups
// do not share any catalogue control.
QWidget* RelaysSection(CatalogueControls& controls) {
    auto* body = new QVBoxLayout;
    body->setSpacing(kSectionSpacing);
    body->addWidget(RelayGroup(controls, 1));
    body->addWidget(RelayGroup(controls, 2));
    return Section(Label("lbRelayOutputs", QStringLiteral("Relay outputs")), body, Frame::Bare);
}

}  // namespace varnex::settings
