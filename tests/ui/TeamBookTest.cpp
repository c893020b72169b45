// The site book in the window on a team's server: what the operator's role
// may not do is greyed out, others' changes show within seconds, crossing
// edits are told, and the window works on while the server is away.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include "ServerFixture.h"
#include "SiteFixtures.h"
#include "lang/Texts.h"
#include "support/ShellWindow.h"
#include "ui/DatabaseDialog.h"
#include "ui/SiteBook.h"
#include "ui/SiteDialog.h"

namespace varnex {
namespace {

using testing::PumpUntil;

class TeamBook : public testing::ShellWindow {
protected:
    void SetUp() override {
        if (sitetest::TestServer().isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
        // The embedded store the events wait in is this test's own.
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        Book().execDialog = [this](QDialog& d) {
            auto* site = qobject_cast<SiteDialog*>(&d);
            if (!site || !fill || ++dialogs > 5) return int(QDialog::Rejected);
            fill(*site);
            return int(QDialog::Accepted);
        };
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    // A book on the test server, set up as db-init does, with one site.
    void MakeBook(const QString& server = {}) {
        address = sitetest::FreshServerDatabase(server);
        owner = SiteStore::Open(address);
        owner->InitServer();
        depot = owner->CreateSite({QStringLiteral("Depot"), QStringLiteral("first customer")});
    }
    // A book on a cluster of the test's own, whose technician anna must give
    // her password.
    void MakeBookForAnna(const sitetest::OwnServer& cluster) {
        ASSERT_TRUE(cluster.started);
        ASSERT_TRUE(cluster.Run(QStringLiteral("login"), {QStringLiteral("anna"), QStringLiteral("s3cret pass")}));
        MakeBook(cluster.Address());
        ASSERT_TRUE(sitetest::AsSuperuser(cluster.Address(), QStringLiteral("postgres"),
                                          {QStringLiteral("GRANT varnex_technician TO anna")})
                        .isEmpty());
    }
    bool OpenAs(const char* role) {
        return Book().Open(address + QStringLiteral(" user=") + sitetest::LoginAs(role));
    }
    SiteBook& Book() { return *controller->siteBook; }
    std::vector<QString> Listed() {
        std::vector<QString> names;
        auto* model = W().lvSites->model();
        for (int r = 0; r < model->rowCount(); ++r) names.push_back(model->index(r, 0).data().toString());
        return names;
    }

    QTemporaryDir dir;
    QString address;
    std::unique_ptr<SiteStore> owner;
    qint64 depot = 0;
    std::function<void(SiteDialog&)> fill;
    int dialogs = 0;
};

TEST_F(TeamBook, WhatTheRoleMayNotDoIsGreyedOutAndThePageSaysWhoAndWhere) {
    MakeBook();
    const struct Case {
        const char* role;
        const char* roleText;
        bool edit, remove, work;
    } cases[] = {
        {"viewer", "txtRole_viewer", false, false, false},
        {"technician", "txtRole_technician", true, false, true},
        {"admin", "txtRole_admin", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        ASSERT_TRUE(OpenAs(c.role));
        Book().Select(depot);
        EXPECT_EQ(W().btnNewSite->isEnabled(), c.edit);
        EXPECT_EQ(W().btnImportFolder->isEnabled(), c.edit);
        EXPECT_EQ(W().btnEditSite->isEnabled(), c.edit);
        EXPECT_EQ(W().btnDeleteSite->isEnabled(), c.remove);
        EXPECT_EQ(W().btnChooseSite->isEnabled(), c.work);
        if (!c.work) {
            EXPECT_EQ(W().btnChooseSite->toolTip(), Text("txtRoleMayNot"));
        }
        const QString label = W().lbSiteBook->text();
        EXPECT_TRUE(label.contains(sitetest::LoginAs(c.role))) << label.toStdString();
        EXPECT_TRUE(label.contains(Text(c.roleText))) << label.toStdString();
    }
}

TEST_F(TeamBook, AnotherOperatorsSitesAndEventsShowWithinTwoSeconds) {
    MakeBook();
    ASSERT_TRUE(OpenAs("technician"));
    Book().Select(depot);
    owner->CreateSite({QStringLiteral("Later")});
    EXPECT_TRUE(PumpUntil([&] { return Listed().size() == 2; }, 2000)) << "a new site shows";
    owner->Record(depot, sitetest::WriteEvent(QStringLiteral("w"), 3));
    EXPECT_TRUE(PumpUntil([&] { return W().lvSiteHistory->topLevelItemCount() == 1; }, 2000))
        << "the selected site's history follows";
    EXPECT_EQ(Book().Selected(), depot) << "the selection stays";
}

// The second save is told who saved the site and when; it reloads theirs or
// puts its own over it, by the operator's choice.
TEST_F(TeamBook, CrossingEditsAreToldWhoAndWhenAndReloadedOrOverwritten) {
    const struct Case {
        SiteBook::ConflictAnswer answer;
        const char* customer;  // after the saves
    } cases[] = {
        {SiteBook::ConflictAnswer::Reload, "their customer"},
        {SiteBook::ConflictAnswer::Overwrite, "first customer"},
    };
    for (const Case& c : cases) {
        MakeBook();
        ASSERT_TRUE(OpenAs("technician"));
        Book().Select(depot);
        dialogs = 0;
        std::vector<QString> told;
        fill = [&](SiteDialog& d) {
            if (dialogs == 1) {
                // Another operator saves while this one types.
                SiteDetails theirs = owner->SiteById(depot)->details;
                theirs.customer = QStringLiteral("their customer");
                owner->UpdateSite(depot, theirs);
            }
            d.edSiteNotes->setPlainText(QStringLiteral("my notes"));
        };
        Book().askConflict = [&](const QString& what) {
            told.push_back(what);
            return c.answer;
        };
        W().btnEditSite->click();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told.front().contains(owner->Operator())) << told.front().toStdString();
        const Site saved = *owner->SiteById(depot);
        EXPECT_EQ(saved.details.notes, QStringLiteral("my notes"));
        EXPECT_EQ(saved.details.customer, QString::fromUtf8(c.customer));
        EXPECT_EQ(dialogs, c.answer == SiteBook::ConflictAnswer::Reload ? 2 : 1);
    }
}

// The server away: the sites as last seen, work on one goes on, its events
// wait on this computer and go out once when the server is back.
TEST_F(TeamBook, AwayTheSitesAsLastSeenAreWorkedOnAndTheEventsGoOutOnceBack) {
    sitetest::OwnServer cluster;
    ASSERT_TRUE(cluster.started);
    MakeBook(cluster.Address());
    ASSERT_TRUE(Book().Open(address));
    ASSERT_TRUE(cluster.Run(QStringLiteral("halt")));
    ASSERT_TRUE(Book().Open(address)) << "the program starts without the server";
    EXPECT_TRUE(Book().Away());
    EXPECT_EQ(W().lbSiteBook->text(), Text("txtSitesAway").arg(address));
    EXPECT_EQ(Listed(), std::vector<QString>{QStringLiteral("Depot")});
    EXPECT_FALSE(W().btnNewSite->isEnabled());
    Book().Select(depot);
    ASSERT_TRUE(W().btnChooseSite->isEnabled());
    W().btnChooseSite->click();
    EXPECT_EQ(Book().Chosen(), depot);
    PlugAndWaitForLogin(1);
    ASSERT_TRUE(controller->operations.Read().complete);
    EXPECT_EQ(Book().Waiting(), 1);
    EXPECT_TRUE(W().lbSiteBook->text().contains(Text("txtSiteQueueWaiting").arg(1)));

    ASSERT_TRUE(cluster.Run(QStringLiteral("resume")));
    Book().LookForServer();
    EXPECT_TRUE(PumpUntil([&] { return Book().Waiting() == 0 && !Book().Away(); }, 15000));
    ASSERT_TRUE(owner->Reconnect());
    const auto history = owner->History(depot);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().kind, QStringLiteral("read"));
    EXPECT_FALSE(W().lbSiteBook->text().contains(Text("txtSitesAway").arg(address)));
    ASSERT_TRUE(controller->operations.Read().complete);
    EXPECT_EQ(owner->History(depot).size(), 2u) << "recorded straight away again";
}

// A server that wants a password: asked for until given or given up, used
// for the session alone, never kept.
TEST_F(TeamBook, AServerThatWantsAPasswordAsksForItAndNeverKeepsIt) {
    sitetest::OwnServer cluster;
    ASSERT_NO_FATAL_FAILURE(MakeBookForAnna(cluster));
    const QString asAnna = address + QStringLiteral(" user=anna");
    std::vector<QString> answers{QStringLiteral("wrong"), QStringLiteral("s3cret pass")};
    int asked = 0;
    Book().askPassword = [&](const QString& where, const QString&) -> std::optional<QString> {
        EXPECT_EQ(where, asAnna);
        if (asked >= int(answers.size())) return std::nullopt;
        return answers[std::size_t(asked++)];
    };
    ASSERT_TRUE(Book().Open(asAnna));
    EXPECT_EQ(asked, 2) << "asked again after a wrong one";
    EXPECT_TRUE(W().lbSiteBook->text().contains(QStringLiteral("anna")));
    EXPECT_TRUE(W().btnNewSite->isEnabled());

    answers = {QStringLiteral("wrong")};
    asked = 0;
    EXPECT_FALSE(Book().Open(asAnna)) << "given up";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(W().lbSiteBook->text().startsWith(Text("txtSitesPassword").arg(asAnna, QString()).trimmed()))
        << W().lbSiteBook->text().toStdString();
    QSettings settings;
    for (const QString& key : settings.allKeys())
        EXPECT_FALSE(settings.value(key).toString().contains(QStringLiteral("s3cret"))) << key.toStdString();
}

// Started away from a server that wants a password: nothing to ask until
// it is found again, then asked once, and the waiting events go out.
TEST_F(TeamBook, AServerFoundAgainThatWantsAPasswordAsksForItThen) {
    sitetest::OwnServer cluster;
    ASSERT_NO_FATAL_FAILURE(MakeBookForAnna(cluster));
    const QString asAnna = address + QStringLiteral(" user=anna");
    int asked = 0;
    Book().askPassword = [&](const QString&, const QString&) -> std::optional<QString> {
        ++asked;
        return QStringLiteral("s3cret pass");
    };
    ASSERT_TRUE(Book().Open(asAnna));
    ASSERT_EQ(asked, 1);
    ASSERT_TRUE(cluster.Run(QStringLiteral("halt")));
    ASSERT_TRUE(Book().Open(asAnna));
    EXPECT_TRUE(Book().Away());
    EXPECT_EQ(asked, 1) << "nothing to ask a server that does not answer";
    Book().Select(depot);
    W().btnChooseSite->click();
    PlugAndWaitForLogin(1);
    ASSERT_TRUE(controller->operations.Read().complete);
    EXPECT_EQ(Book().Waiting(), 1);

    ASSERT_TRUE(cluster.Run(QStringLiteral("resume")));
    Book().LookForServer();
    EXPECT_TRUE(PumpUntil([&] { return !Book().Away() && Book().Waiting() == 0; }, 20000));
    EXPECT_EQ(asked, 2) << "asked once the server wanted it";
    ASSERT_TRUE(owner->Reconnect());
    EXPECT_EQ(owner->History(depot).size(), 1u);
}

TEST_F(TeamBook, TheBookIsChosenInThePreferencesButNeverAPasswordKept) {
    MakeBook();
    std::vector<QString> problems;
    QString typed = QStringLiteral("postgresql://tech:s3cret@server/sites");
    Book().execDialog = [&](QDialog& d) {
        auto* dialog = qobject_cast<DatabaseDialog*>(&d);
        if (!dialog || problems.size() > 2) return int(QDialog::Rejected);
        if (!dialog->lbSiteBookProblem->isHidden()) problems.push_back(dialog->lbSiteBookProblem->text());
        dialog->rbSiteBookServer->setChecked(true);
        dialog->edSiteBookServer->setText(typed);
        typed = address;  // the second time, as it should be
        return int(QDialog::Accepted);
    };
    W().btnSiteDatabase->click();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.front(), Text("txtSiteBookNoPassword"));
    EXPECT_EQ(ConfiguredSiteBook(), address);
    EXPECT_FALSE(QSettings().value(QStringLiteral("sites/database")).toString().contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(Book().IsOpen());
    EXPECT_TRUE(controller->siteStore->OnServer());
    SetConfiguredSiteBook({});
    EXPECT_EQ(ConfiguredSiteBook(), SiteStore::DefaultPath());
}

}  // namespace
}  // namespace varnex
