// The site book in the window: finding a site, working on it, its history
// and versions, and the offer after reading a module that looks like one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include "params/ControlCodec.h"
#include "support/ShellWindow.h"
#include "ui/SiteBook.h"
#include "ui/SiteDialog.h"
#include "ui/VersionsWindow.h"

namespace varnex {
namespace {

using testing::PumpUntil;

// Fixture over the shell window: it opens a site book in its own temporary directory and routes
// every modal dialog through a hook, so the tests can fill site dialogs and read the versions
// window without a user.
class SiteBookTest : public testing::ShellWindow {
protected:
    SiteBookTest() {
        // Site dialogs are logged by title, then filled by fill and accepted. A versions window
        // has its table copied into compared, one string per row. Every other dialog, and a
        // versions window once read, is simply accepted.
        Book().execDialog = [this](QDialog& d) {
            if (auto* site = qobject_cast<SiteDialog*>(&d)) {
                // The title is logged before the decision, so dialogs also counts the dialogs that
                // get rejected.
                dialogs.push_back(site->windowTitle().toStdString());
                // A dialog that keeps coming back is a failure, not a hang.
                if (!fill || dialogs.size() > 5) return int(QDialog::Rejected);
                // Whatever fill leaves in the fields is what the book receives on acceptance; fill
                // may be called again if the book reopens the dialog.
                fill(*site);
                return int(QDialog::Accepted);
            }
            if (auto* versions = qobject_cast<VersionsWindow*>(&d)) {
                // Cells are joined with " | ", so a row with cells a, b and c becomes "a | b | c";
                // the tests search these strings for value pairs.
                for (int r = 0; r < versions->tblVersions->rowCount(); ++r) {
                    std::string row;
                    for (int c = 0; c < versions->tblVersions->columnCount(); ++c)
                        row += (c ? " | " : "") + versions->tblVersions->item(r, c)->text().toStdString();
                    compared.push_back(row);
                }
            }
            return int(QDialog::Accepted);
        };
        // The directory is new for each test, so every test starts with a book that has no sites.
        EXPECT_TRUE(Book().Open(dir.filePath(QStringLiteral("sites.db"))));
    }
    SiteBook& Book() { return *controller->siteBook; }
    SiteStore& Store() { return *controller->siteStore; }
    // Find's result is used unchecked, so key must name a parameter the list holds.
    QWidget* Setting(const char* key) {
        return W().parameterList.Find(QLatin1String(key))->control;
    }
    // The model is read as shown, so the names reflect the current search filter and order rather
    // than the store.
    std::vector<std::string> ListedSites() {
        std::vector<std::string> names;
        auto* model = W().lvSites->model();
        for (int r = 0; r < model->rowCount(); ++r) names.push_back(model->index(r, 0).data().toString().toStdString());
        return names;
    }
    // The selection is cleared first so only the given rows end up selected; each index must be
    // below topLevelItemCount.
    void SelectEvents(const std::vector<int>& rows) {
        W().lvSiteHistory->clearSelection();
        for (int r : rows) W().lvSiteHistory->topLevelItem(r)->setSelected(true);
    }

    // dir holds the book file and any settings files a test writes.
    QTemporaryDir dir;
    // fill is empty by default, and then each site dialog is rejected.
    std::function<void(SiteDialog&)> fill;
    std::vector<std::string> dialogs;
    std::vector<std::string> compared;
};

TEST_F(SiteBookTest, TheListFindsSitesAsOneTypesAndTheChosenSiteIsInTheTitle) {
    // The sites are created out of order; the list is expected to come back sorted by name.
    for (const char* name : {"Győr depot", "Brno warehouse", "Cluj office"}) Store().CreateSite({QString::fromUtf8(name)});
    // Details are positional: name, contact, three empty fields, phone, port. Search must match
    // the contact and the phone as well as the name.
    Store().UpdateSite(Store().FindSite(QStringLiteral("Brno warehouse"))->id,
                       {QStringLiteral("Brno warehouse"), QStringLiteral("Novák"), {}, {}, {}, QStringLiteral("+420601"),
                        QStringLiteral("/dev/ttyUSB1")});
    Book().Refresh();
    EXPECT_EQ(ListedSites(), (std::vector<std::string>{"Brno warehouse", "Cluj office", "Győr depot"}));
    const struct {
        const char* typed;
        std::vector<std::string> listed;
    } cases[] = {{"gyor", {"Győr depot"}}, {"novak", {"Brno warehouse"}}, {"+420", {"Brno warehouse"}}, {"x", {}}, {"", {"Brno warehouse", "Cluj office", "Győr depot"}}};
    for (const auto& c : cases) {
        W().edSiteSearch->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(ListedSites(), c.listed) << c.typed;
    }
    Book().Select(Store().FindSite(QStringLiteral("Brno warehouse"))->id);
    EXPECT_TRUE(W().btnChooseSite->isEnabled());
    W().btnChooseSite->click();
    // As the desktop shows it: the mark of unsaved edits stands at [*].
    const auto title = [this] { return QString(W().windowTitle()).remove(QStringLiteral("[*]")); };
    EXPECT_TRUE(title().startsWith(QStringLiteral("Brno warehouse \u2014 "))) << title().toStdString();
    // Choosing a site copies its phone into the call field.
    EXPECT_EQ(W().edCSDPhnr->text(), QStringLiteral("+420601")) << "one click from calling it";
    // Once a site is chosen the same button leaves it, and a second click restores the base title.
    EXPECT_EQ(W().btnChooseSite->text(), Text("btnLeaveSite"));
    W().btnChooseSite->click();
    EXPECT_EQ(title(), TFormMain::BaseTitle());
    // Every field of the page has a name for assistive technology.
    for (QWidget* field : std::initializer_list<QWidget*>{W().edSiteSearch, W().cbSiteOrder, W().lvSites, W().cbHistoryKind})
        EXPECT_FALSE(field->accessibleName().isEmpty()) << field->objectName().toStdString();
    // The buddy ties the label to the history tree, which is how the tree gets its accessible
    // name.
    EXPECT_EQ(static_cast<QLabel*>(W().findChild<QLabel*>(QStringLiteral("lbSiteHistory")))->buddy(), W().lvSiteHistory);
}

TEST_F(SiteBookTest, OperationsOnTheChosenSiteAreItsHistoryAndAVersionComesBackIntoTheWindow) {
    module.SetParameterValue("CALL:USER1.PN", "+36301234567");
    PlugAndWaitForLogin(1);
    const qint64 site = Store().CreateSite({QStringLiteral("Depot")});
    Book().Refresh();
    Book().Select(site);
    // The site is chosen before the read and the write, so both are recorded against it, which
    // gives two history entries.
    Book().ChooseSite(site);
    ASSERT_TRUE(controller->operations.Read().complete);
    SetControlValue(Setting("CALL:USER1.PN"), QStringLiteral("+36709999999"));
    ASSERT_TRUE(controller->operations.WriteChanges().complete);
    // History lists the newest event first: row 0 is the write and row 1 is the read, which the
    // expected values below depend on.
    ASSERT_EQ(W().lvSiteHistory->topLevelItemCount(), 2) << "the page follows what is recorded";

    // The read against the window: one difference, captioned, as shown.
    SelectEvents({1});
    // The window is changed after the write so that the read and the window differ in exactly one
    // key.
    SetControlValue(Setting("CALL:USER1.PN"), QStringLiteral("+3611"));
    ASSERT_TRUE(W().btnCompareVersions->isEnabled());
    W().btnCompareVersions->click();
    ASSERT_EQ(compared.size(), 1u);
    EXPECT_NE(compared[0].find("| CALL:USER1.PN | +36301234567 | +3611"), std::string::npos) << compared[0];
    // The two versions with each other, the older on the left.
    compared.clear();
    // With two events selected, the compare button compares the two versions instead of one
    // version with the window.
    SelectEvents({0, 1});
    W().btnCompareVersions->click();
    ASSERT_EQ(compared.size(), 1u);
    EXPECT_NE(compared[0].find("| +36301234567 | +36709999999"), std::string::npos) << compared[0];

    // The read back into the window, one undo step; Write changes then
    // sends exactly the difference.
    SelectEvents({1});
    // Loading the read puts +36301234567 back while the module holds +36709999999, so the next
    // write has a single key to send.
    W().btnLoadVersion->click();
    EXPECT_EQ(GetControlValue(Setting("CALL:USER1.PN")), QStringLiteral("+36301234567"));
    ASSERT_TRUE(controller->operations.WriteChanges().complete);
    // front() is the newest event, the write just made.
    const auto sent = Store().SentBy(Store().History(site).front().id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].key, QStringLiteral("CALL:USER1.PN"));
    EXPECT_EQ(sent[0].after, QStringLiteral("+36301234567"));

    // Saved as a file, a version is byte for byte what Save writes.
    const QString saved = dir.filePath(QStringLiteral("saved.ini")), version = dir.filePath(QStringLiteral("version.ini"));
    controller->operations.Save(saved);
    Book().Refresh();
    SelectEvents({0});
    // The file chooser is replaced so that the click needs no user and writes to a known path.
    controller->chooseSaveFile = [&] { return version; };
    W().btnSaveVersion->click();
    QFile a(saved), b(version);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(SiteBookTest, AReadWithNoSiteChosenOffersTheSiteTheModuleLooksLike) {
    module.SetParameterValue("CALL:USER2.PN", "+36205550000");
    PlugAndWaitForLogin(1);
    NewEvent read;
    read.kind = QStringLiteral("read");
    // The read's configuration carries the number the module holds, which is what makes Known look
    // like this module; Other has no history to match.
    read.configuration = Configuration{{"CALL:USER2.PN", "+36205550000"}};
    Store().CreateSite({QStringLiteral("Known")}, read);
    Store().CreateSite({QStringLiteral("Other")});
    Book().Refresh();
    ASSERT_TRUE(controller->operations.Read().complete);
    // The read runs with no site chosen, and that is when the offer appears.
    EXPECT_FALSE(W().siteOffer->isHidden());
    EXPECT_EQ(W().lbSiteOffer->text(), Text("txtOfferSite").arg(QStringLiteral("Known")));
    W().btnOfferChoose->click();
    EXPECT_EQ(Book().Chosen(), Store().FindSite(QStringLiteral("Known"))->id);
    EXPECT_TRUE(W().siteOffer->isHidden());

    // Choosing a site another way answers the offer too.
    Book().ChooseSite(std::nullopt);
    ASSERT_TRUE(controller->operations.Read().complete);
    EXPECT_FALSE(W().siteOffer->isHidden());
    Book().ChooseSite(Store().FindSite(QStringLiteral("Other"))->id);
    EXPECT_TRUE(W().siteOffer->isHidden());

    // A module like none: a new site from it starts with this read, and a
    // name in use is said in the dialog, not lost.
    Book().ChooseSite(std::nullopt);
    // A number that no recorded configuration holds leaves no site to offer.
    module.SetParameterValue("CALL:USER2.PN", "+3699");
    ASSERT_TRUE(controller->operations.Read().complete);
    EXPECT_EQ(W().lbSiteOffer->text(), Text("txtOfferNoSite"));
    int tries = 0;
    fill = [&](SiteDialog& d) {
        // The first try reuses the taken name Known; the book must reopen the dialog with a
        // problem shown, and the second try gives a free name.
        d.edSiteName->setText(++tries == 1 ? QStringLiteral("Known") : QStringLiteral("New one"));
        if (tries == 2) {
            EXPECT_FALSE(d.lbSiteProblem->isHidden());
        }
    };
    W().btnOfferNew->click();
    // tries equal to 2 shows the rejected name brought the dialog back once and not more.
    EXPECT_EQ(tries, 2);
    const auto made = Store().FindSite(QStringLiteral("New one"));
    ASSERT_TRUE(made);
    EXPECT_EQ(Book().Chosen(), made->id);
    EXPECT_EQ(Store().LastConfiguration(made->id)->at(QStringLiteral("CALL:USER2.PN")), QStringLiteral("+3699"));
}

TEST_F(SiteBookTest, TheStoredPasswordIsOfferedAndAChangedOneIsKept) {
    // The ninth detail field is the password.
    const qint64 site = Store().CreateSite({QStringLiteral("Locked"), {}, {}, {}, {}, {}, {}, {}, QStringLiteral("7402")});
    Book().ChooseSite(site);
    // The password form is answered by changing the password to 1234, entered twice as
    // confirmation.
    onPassword = [](TPwdForm& form) {
        form.rbcpw->setChecked(true);
        form.cpasswordn->setText(QStringLiteral("1234"));
        form.cpasswordnp->setText(QStringLiteral("1234"));
        form.btPasswAction->click();
    };
    PlugAndWaitForLogin(1);
    // The form must have been filled with the stored 7402 when it appeared.
    EXPECT_EQ(fieldsAtShow.front(), "7402");
    EXPECT_EQ(Store().SiteById(site)->details.password, QStringLiteral("1234"));
}

// A new site may start from a settings file: the file's configuration over
// the defaults is its first version; a file that cannot be read is said in
// the dialog, which stays.
TEST_F(SiteBookTest, ANewSiteStartsFromASettingsFileOrSaysWhyItCannot) {
    // The value is set in the window before saving, so the template carries +3633 rather than the
    // default.
    SetControlValue(Setting("CALL:USER3.PN"), QStringLiteral("+3633"));
    const QString good = dir.filePath(QStringLiteral("Template.ini"));
    controller->operations.Save(good);
    QFile bad(dir.filePath(QStringLiteral("bad.ini")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file only holds a section Save does not write, so it cannot serve as a template.
    bad.write("[Other]\nx=1\n");
    bad.close();
    int tries = 0;
    fill = [&](SiteDialog& d) {
        ++tries;
        // The chooser is set inside fill because its answer depends on the try: first the bad
        // file, then the good one.
        controller->chooseOpenFile = [&] { return tries == 1 ? bad.fileName() : good; };
        ASSERT_TRUE(d.btnSiteTemplate);
        d.btnSiteTemplate->click();
        if (tries == 2) {
            EXPECT_FALSE(d.lbSiteProblem->isHidden());
            EXPECT_TRUE(d.lbSiteProblem->text().contains(QStringLiteral("bad.ini")));
        }
    };
    W().btnNewSite->click();
    EXPECT_EQ(tries, 2);
    // The site takes the first file's name, even though the second file supplied the
    // configuration.
    const auto site = Store().FindSite(QStringLiteral("bad"));
    ASSERT_TRUE(site) << "named after the first file chosen, as the user left it";
    const auto history = Store().History(site->id);
    ASSERT_EQ(history.size(), 1u);
    const auto first = Store().ConfigurationOf(history.front().id);
    ASSERT_TRUE(first);
    // One entry per parameter shows the file's values were laid over the full set of defaults.
    EXPECT_EQ(first->size(), static_cast<std::size_t>(W().parameterList.Count()));
    EXPECT_EQ(first->at(QStringLiteral("CALL:USER3.PN")), QStringLiteral("+3633"));
}

TEST_F(SiteBookTest, TheReportNamesTheChosenSiteButNeverItsPassword) {
    // The name and contact carry <, > and &, so the report must escape them; the password is the
    // ninth field.
    const qint64 site = Store().CreateSite({QStringLiteral("Depot <North>"), QStringLiteral("Kovács & Fiai"),
                                            QStringLiteral("Fő utca 1"), {}, {}, {}, {}, {}, QStringLiteral("s3cr3t")});
    // The contact must not appear until the site is chosen.
    EXPECT_FALSE(controller->ReportHtml().contains(QStringLiteral("Kov")));
    Book().ChooseSite(site);
    const QString html = controller->ReportHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("Depot &lt;North&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("Kovács &amp; Fiai")));
    EXPECT_TRUE(html.contains(QStringLiteral("Fő utca 1")));
    EXPECT_FALSE(html.contains(QStringLiteral("s3cr3t")));
}

TEST(SiteBookWithoutBook, TheWindowWorksAndThePageSaysWhy) {
    testing::ForgetStoredLanguage();
    sim::ModuleSimulator module;
    sim::SimulatedHidBackend backend(module, false);
    MainController controller(backend);
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("bad.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of one letter are not a database, so Open must fail.
    junk.write(QByteArray(4096, 'j'));
    junk.close();
    EXPECT_FALSE(controller.siteBook->Open(junk.fileName()));
    EXPECT_TRUE(controller.window.lbSiteBook->text().contains(QStringLiteral("bad.db")));
    // With no book open, the page turns off its site controls and the label names the file that
    // failed.
    EXPECT_FALSE(controller.window.btnNewSite->isEnabled());
    EXPECT_FALSE(controller.window.lvSites->isEnabled());
}

}  // namespace
}  // namespace varnex

namespace varnex {
namespace {

// A site's last check in the list, marked when it was not ok; a check that
// found settings different lists them, recorded and module side by side,
// and puts either side into the window.
TEST_F(SiteBookTest, TheLastCheckIsListedAndAChecksDifferencesCanBeLoadedEitherWay) {
    SiteDetails depot{QStringLiteral("Depot")};
    depot.phone = QStringLiteral("+3620");
    // Depot gets a failed check with readings; Quiet gets an ok check without them.
    const qint64 id = Store().CreateSite(depot);
    const qint64 quiet = Store().CreateSite({QStringLiteral("Quiet")});
    // The module's configuration is the window's configuration with one key changed, so the check
    // records exactly one difference.
    const auto values = controller->operations.WindowValues();
    Configuration module(values.begin(), values.end());
    const QString key = QStringLiteral("CALL:USER1.PN");
    const QString recorded = module[key];
    module[key] = QStringLiteral("+36301234567");
    NewEvent check;
    check.kind = QStringLiteral("check");
    check.link = QStringLiteral("call");
    check.outcome = QStringLiteral("differs: 1 setting differs from the recorded configuration: CALL:USER1.PN.");
    check.complete = true;
    check.configuration = module;
    check.sent.push_back({key, recorded, module[key], false});
    const qint64 at = NowMs();
    check.atMs = at;
    Store().Record(id, check);
    // Signal 21 is listed as "21/31" and supply 13750 as 13.75 V, which is 13750 divided by 1000.
    Store().NoteCheck(id, at, check.outcome, 21, 13750);
    Store().NoteCheck(quiet, at, QStringLiteral("ok: the module holds the recorded configuration."), std::nullopt,
                      std::nullopt);
    Book().Refresh();

    auto* model = W().lvSites->model();
    // Columns are found by header text, so column order does not matter; "(no column)" makes a
    // missing header fail every comparison.
    const auto cell = [&](int row, const char* header) {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == Text(header))
                return model->index(row, c).data().toString();
        return QStringLiteral("(no column)");
    };
    // The cell ends with the outcome's word before the colon and starts with a warning mark when
    // the check was not ok.
    EXPECT_TRUE(cell(0, "txtColLastCheck").startsWith(QStringLiteral("\u26A0 "))) << "marked: not ok";
    EXPECT_TRUE(cell(0, "txtColLastCheck").endsWith(QStringLiteral("differs")));
    EXPECT_EQ(cell(0, "txtColSignal"), "21/31");
    // The expected voltage is formatted with the current locale so that the decimal separator
    // matches.
    EXPECT_EQ(cell(0, "txtColSupply"), QLocale().toString(13.75, 'f', 2) + " V");
    EXPECT_TRUE(cell(1, "txtColLastCheck").endsWith(QStringLiteral("ok")));
    EXPECT_FALSE(cell(1, "txtColLastCheck").startsWith(QStringLiteral("\u26A0")));
    // Quiet's check had no readings, so its signal cell is empty.
    EXPECT_EQ(cell(1, "txtColSignal"), "");

    Book().Select(id);
    ASSERT_EQ(W().lvSiteHistory->topLevelItemCount(), 1);
    EXPECT_TRUE(W().checkFindings->isHidden()) << "nothing selected";
    SelectEvents({0});
    ASSERT_FALSE(W().checkFindings->isHidden());
    ASSERT_EQ(W().lvCheckDifferences->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = W().lvCheckDifferences->topLevelItem(0);
    // Column 1 holds the recorded value and column 2 the module's value; the key appears as the
    // tooltip.
    EXPECT_EQ(row->text(1), recorded);
    EXPECT_EQ(row->text(2), "+36301234567");
    EXPECT_EQ(row->toolTip(0), key);

    W().btnLoadModuleValues->click();
    EXPECT_EQ(controller->operations.WindowValues().at(key), "+36301234567");
    W().SetActivePage(TFormMain::kSitesPage);
    // Declining the confirmation leaves only the loading of the recorded values into the window.
    controller->askToConfirm = [](const QString&, const QString&) { return false; };  // no write here
    W().btnWriteRecorded->click();
    EXPECT_EQ(controller->operations.WindowValues().at(key), recorded);
    // The same count shows loading neither added nor dropped a setting.
    EXPECT_EQ(controller->operations.WindowValues().size(), values.size());
}

// A site added before the selected one (by another program, or a new book
// opened) never moves the selection to another site.
TEST_F(SiteBookTest, TheSelectionStaysOnItsSiteWhenTheListChangesUnderIt) {
    const qint64 brno = Store().CreateSite({QStringLiteral("Brno")});
    Store().CreateSite({QStringLiteral("Cluj")});
    Book().Refresh();
    Book().Select(brno);
    // Arad sorts before Brno, so Brno's row moves while the selection must stay on its id.
    Store().CreateSite({QStringLiteral("Arad")});
    Book().Refresh();
    EXPECT_EQ(Book().Selected(), brno);
    // A book with fewer sites than rows shown: nothing selected, nothing read
    // beyond the list.
    EXPECT_TRUE(Book().Open(dir.filePath(QStringLiteral("empty.db"))));
    EXPECT_FALSE(Book().Selected());
}

// The schedule is set in the site's dialog; a time of day that cannot be
// read keeps the dialog from saving and says why.
TEST_F(SiteBookTest, ASitesCheckScheduleIsSetInItsDialog) {
    const qint64 id = Store().CreateSite({QStringLiteral("Depot")});
    Book().Refresh();
    Book().Select(id);
    bool refusedFirst = false;
    fill = [&](SiteDialog& d) {
        d.edSiteCheckDays->setValue(7);
        // Hour 25 cannot be read, so Ok is disabled and the problem label shows until the valid
        // window below replaces it.
        d.edSiteCheckWindow->setText(QStringLiteral("25:00-03:00"));
        refusedFirst = !d.btnSiteOk->isEnabled() && !d.lbSiteProblem->isHidden();
        // A window that crosses midnight, 22:00 to 04:00, is accepted and stored as typed.
        d.edSiteCheckWindow->setText(QStringLiteral("22:00-04:00"));
    };
    W().btnEditSite->click();
    EXPECT_TRUE(refusedFirst);
    const SiteDetails saved = Store().SiteById(id)->details;
    EXPECT_EQ(saved.checkDays, 7);
    EXPECT_EQ(saved.checkWindow, "22:00-04:00");
}

}  // namespace
}  // namespace varnex
