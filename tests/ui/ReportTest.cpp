// The configuration report: its text, taken back out of the PDF, against
// the window's own captions and values, in two languages; the printer road;
// and the batch step.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QSet>
#include <QTextDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sstream>
#include <vector>

#include "params/ControlCodec.h"
#include "support/WindowWithoutModule.h"
#include "ui/ChangeMarks.h"
#include "ui/FileDialogs.h"
#include "ui/PageKit.h"
#include "ui/SettingDisplay.h"
#include "ui/SettingsFinder.h"

namespace varnex {
namespace {

// The PDF's text in the order it was drawn (row by row, cell by cell), with its lines
// joined by spaces and ligatures ("ﬁ") spelt out.
QString PdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(20000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
}

class Report : public testing::WindowWithoutModule {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    // Every section heading; the tables row by row (the phone numbers with
    // their acknowledgement, the events with their code, T1-T4, S1-S4,
    // monitoring station and SMS text, as the page lays them out), each row's
    // label then its values; and every other setting's line: its caption as
    // the window names it, then its value as the window shows it.
    void ExpectTheWindowIn(const QString& text) {
        const auto shown = [](QWidget* control) {
            return DisplayValue(control, GetControlValue(control)).simplified();
        };
        QSet<const QWidget*> inTable;
        for (const auto& [label, names] : TableRows()) {
            QStringList cells{pagekit::CaptionText(W().findChild<QWidget*>(label))};
            for (const QString& name : names)
                if (QWidget* control = W().findChild<QWidget*>(name)) {  // the test report has no T boxes
                    cells << shown(control);
                    inTable << control;
                }
            const QString line = cells.join(QLatin1Char(' ')).simplified();
            EXPECT_TRUE(text.contains(line)) << line.toStdString();
        }
        EXPECT_EQ(inTable.size(), 13 * 11 - 4 + 4 * 2 + 1);
        int rows = 0;
        for (const auto& part : controller->finder->Outline()) {
            if (!part.heading.isEmpty()) {
                EXPECT_TRUE(text.contains(part.heading)) << part.heading.toStdString();
            }
            for (const ControlDesc* s : part.settings) {
                ++rows;
                if (inTable.contains(s->control)) continue;
                const QString caption = SettingCaption(*s).simplified();
                const QString value = shown(s->control);
                const QString row = value.isEmpty() ? caption : caption + QLatin1Char(' ') + value;
                // Or a box among the boxes of its caption, before its own words.
                const QString own = OwnCaptionOf(*s);
                const QString shared = caption.chopped(std::min(caption.size(), own.size() + 3));
                const bool boxed = !own.isEmpty() && text.contains(shared + QLatin1Char(':')) &&
                                   text.contains(value + QLatin1Char(' ') + own);
                EXPECT_TRUE(text.contains(row) || boxed) << s->key.toStdString() << ": " << row.toStdString();
            }
        }
        EXPECT_EQ(rows, W().parameterList.Count());
    }
    // The tables' rows: the label's name, then the names of the row's
    // controls in the page's order.
    static std::vector<std::pair<QString, QStringList>> TableRows() {
        std::vector<std::pair<QString, QStringList>> rows;
        for (int n = 1; n <= 4; ++n)
            rows.push_back({QStringLiteral("lbTPhone%1").arg(n),
                            {QStringLiteral("EditPhoneNumber%1").arg(n), QStringLiteral("cmbACK%1").arg(n)}});
        rows.push_back({QStringLiteral("lbTPhoneSu"), {QStringLiteral("EditPhoneNumberSu")}});
        const auto events = [&](const QString& label, const QString& cid, const QString& boxes,
                                const QString& monitoring, const QString& sms) {
            QStringList names{cid};
            for (const char* column : {"T1", "T2", "T3", "T4", "S1", "S2", "S3", "S4"})
                names << boxes + QLatin1String(column);
            rows.push_back({label, names << monitoring << sms});
        };
        for (int n = 1; n <= 11; ++n) {
            const QString k = QString::number(n);
            events("lbEvent" + k, "edCID" + k, "cbEvent" + k, "cbEvent" + k + "IsCID", "edSMS" + k);
        }
        for (const QString& tag : {QStringLiteral("S"), QStringLiteral("R")})
            events("lbEventTEMP_" + tag, "edCID_TEMP_" + tag, "cbEventTEMP" + tag + "_",
                   "cbEventTEMP" + tag + "_C1", "edSMSTEMP_" + tag);
        return rows;
    }
    // The pages of a PDF file.
    static int Pages(const QString& path) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        EXPECT_TRUE(info.waitForFinished(20000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("Pages:"));
        return at < 0 ? -1 : out.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    }
    QTemporaryDir dir;
};

TEST_F(Report, ThePdfHoldsTheWindowsCaptionsAndValuesInItsLanguage) {
    W().Control<QLineEdit>("EditPhoneNumber1")->setText("+36209876543");
    W().Control<QLineEdit>("edSMS1")->setText(QString::fromUtf8("Riaszt\u00E1s a bej\u00E1ratn\u00E1l, \u0151r\u00F6k"));
    W().Control<QCheckBox>("cbRelay1Z2Alarm")->setChecked(true);
    struct Case {
        const char* language;
        const char* title;
        // Rows whose check boxes stand one under another, or beside a label
        // under another column's heading.
        std::vector<const char*> rows;
    };
    const Case cases[] = {
        {"en", "Configuration report",
         {"Relay 1 \u203A Relay control \u203A Activation event: \u2610 IN1 Alarm \u2611 IN2 Alarm",
          "Relay 2 \u203A Relay control \u203A Activation event: \u2610 IN1 Alarm \u2610 IN2 Alarm \u2610 Call "
          "from T1 phone number \u2610 Call from T2 phone number",
          "Temperature sensor \u2610",
          "Contact-ID code T1 T2 T3 T4 S1 S2 S3 S4 Mon. stat. SMS message (max. 160 characters)"}},
        {"hu", "Konfigur\u00E1ci\u00F3s jelent\u00E9s",
         {"Rel\u00E9 1 \u203A Rel\u00E9 vez\u00E9rl\u00E9s \u203A Bekapcsol\u00F3 esem\u00E9ny: \u2610 IN1 "
          "riaszt\u00E1s \u2611 IN2 riaszt\u00E1s",
          "H\u0151m\u00E9rs\u00E9klet-\u00E9rz\u00E9kel\u0151 \u2610"}},
        {"cz", "Zpr\u00E1va o konfiguraci", {}},
        {"ro", "Raport de configurare", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        controller->languageManager.SelectLanguage(c.language);
        const QString path = dir.filePath(QStringLiteral("report-%1.pdf").arg(c.language));
        controller->SaveReport(path);
        const QString text = PdfText(path);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.title))) << text.left(80).toStdString();
        EXPECT_LE(Pages(path), 2);
        // The words in reading order, cell by cell, as a screen reader takes
        // the document (a PDF's lines side by side interleave).
        QTextDocument document;
        document.setHtml(controller->ReportHtml());
        const QString cells = document.toPlainText().simplified();
        ExpectTheWindowIn(cells);
        for (const char* row : c.rows) {
            EXPECT_TRUE(cells.contains(QString::fromUtf8(row))) << row;
        }
        // A date that reads the same in every country.
        EXPECT_TRUE(text.contains(QLocale().toString(QDate::currentDate(), QLocale::LongFormat)));
        EXPECT_FALSE(text.contains(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
        EXPECT_TRUE(text.contains("+36209876543")) << "a number on one line";
        EXPECT_TRUE(text.contains(QString::fromUtf8("Riaszt\u00E1s a bej\u00E1ratn\u00E1l, \u0151r\u00F6k"))) << "the SMS text in full";
        EXPECT_FALSE(text.contains(QString::fromUtf8("\u25CF"))) << "the module's values are not known: no marks";
    }
}

// Marks appear once the module's values are known; the printer road lays
// out the same document.
TEST_F(Report, ChangedSettingsAreMarkedAndThePrinterGetsTheSame) {
    KnowTheModule();
    W().Control<QLineEdit>("EditPhoneNumber3")->setText("+3630111");
    const QString printed = dir.filePath("printed.pdf");
    controller->choosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    };
    controller->PrintReport();
    EXPECT_EQ(controller->Outcome().toStdString(), "Sent the report to printed.pdf.");
    const QString text = PdfText(printed);
    EXPECT_TRUE(text.contains(QString::fromUtf8("\u25CF marks a setting that differs from what the module holds.")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Phone number 3 \u25CF +3630111 no ack."))) << text.toStdString();
    EXPECT_EQ(text.count(QString::fromUtf8("\u25CF")), 2) << "the note and the one change";
}

TEST_F(Report, TheBatchStepWritesTheReportOrSaysWhyNot) {
    struct Case {
        QString file;
        int status;
        std::string err;
    };
    for (const Case& c : {Case{dir.filePath("site.pdf"), kBatchOk, "varnex: report " + dir.filePath("site.pdf").toStdString() +
                                                                   ": Saved the report to site.pdf.\n"},
                          Case{dir.filePath("missing/site.pdf"), kBatchStepFailed, "failed: Unable to write to"}}) {
        BatchOptions options;
        QString error;
        ASSERT_TRUE(ParseBatchArguments({"report", c.file}, &options, &error)) << error.toStdString();
        MainController batch(none, MainController::Run::Unattended);
        std::ostringstream out, err;
        EXPECT_EQ(RunBatch(batch, options, out, err, 300), c.status) << err.str();
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
    }
    EXPECT_TRUE(PdfText(dir.filePath("site.pdf")).startsWith("Configuration report"));
}

// The save dialogs of the report, the history and the logs give a name typed
// without an extension the one of their kind, and leave any other alone.
TEST(ExportFileDialog, ANameWithoutAnExtensionGetsTheOneOfItsKind) {
    QTemporaryDir dir;
    struct Case {
        const char* filter;
        const char* typed;
        const char* chosen;
    };
    const Case cases[] = {
        {"PDF (*.pdf)", "report", "report.pdf"},
        {"PDF (*.pdf)", "report.pdf", "report.pdf"},
        {"PDF (*.pdf)", "report.PDF", "report.PDF"},
        {"CSV (*.csv)", "signal", "signal.csv"},
        {"Text (*.txt *.log)", "modem", "modem.txt"},
        {"Text (*.txt *.log)", "modem.log", "modem.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.typed);
        const auto dialog = ExportFileDialog(nullptr, QString::fromLatin1(c.filter));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setDirectory(dir.path());
        dialog->selectFile(QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->selectedFiles().value(0), dir.filePath(QString::fromLatin1(c.chosen)));
    }
}

}  // namespace
}  // namespace varnex
