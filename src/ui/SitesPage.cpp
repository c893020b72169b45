// The site book's page: the sites, found as one types, and the chosen one's
// history and versions; and the bar above the settings that says which site
// a module just read looks like.
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/Accessibility.h"
#include "ui/FormMain.h"
#include "ui/PageKit.h"

namespace varnex {

using pagekit::Button;
using pagekit::kSectionSpacing;
using pagekit::kSpacing;

namespace {
// Builds a flat list for the history (5 columns) and the check's differences (3 columns). No root
// decoration, since rows have no children; uniform heights let the view skip measuring each row;
// the last column takes the leftover width.
QTreeWidget* List(const char* name, int columns) {
    auto* list = new QTreeWidget;
    list->setObjectName(QLatin1String(name));
    list->setColumnCount(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(true);
    return list;
}
}  // namespace

// Creates the page's widgets into the form's members and lays them out. The book row is on top;
// below it a vertical splitter holds the search, sites and site buttons above, and the history,
// version buttons and check findings below. Layouts parent every widget to the returned page.
QWidget* TFormMain::BuildSitesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSites"));

    // Empty at first; wrapping lets a long text grow in height rather than widen the window.
    lbSiteBook = pagekit::Label(QStringLiteral("lbSiteBook"), QString());
    lbSiteBook->setWordWrap(true);
    edSiteSearch = new QLineEdit;
    edSiteSearch->setObjectName(QStringLiteral("edSiteSearch"));
    edSiteSearch->setClearButtonEnabled(true);
    edSiteSearch->setPlaceholderText(QStringLiteral("Find a site: name, customer, address, phone, Contact-ID"));
    cbSiteOrder = new QComboBox;
    cbSiteOrder->setObjectName(QStringLiteral("cbSiteOrder"));
    // Index 0 orders by name and index 1 by last contact; the combo reports this index order.
    cbSiteOrder->addItems({QStringLiteral("By name"), QStringLiteral("By last contact")});
    access::NameAs(edSiteSearch, "txtSiteSearchPlaceholder");
    access::NameAs(cbSiteOrder, "txtNameSiteOrder");
    lvSites = new QTreeView;
    lvSites->setObjectName(QStringLiteral("lvSites"));
    lvSites->setRootIsDecorated(false);
    lvSites->setUniformRowHeights(true);
    lvSites->setAlternatingRowColors(true);
    lvSites->setAllColumnsShowFocus(true);
    // One whole row at a time, so the site buttons always act on a single site.
    lvSites->setSelectionMode(QAbstractItemView::SingleSelection);
    lvSites->setSelectionBehavior(QAbstractItemView::SelectRows);
    btnNewSite = Button(QStringLiteral("btnNewSite"), QStringLiteral("New site\u2026"));
    btnEditSite = Button(QStringLiteral("btnEditSite"), QStringLiteral("Details\u2026"));
    btnSiteArchive = Button(QStringLiteral("btnSiteArchive"), QStringLiteral("Archive\u2026"));
    btnChooseSite = Button(QStringLiteral("btnChooseSite"), QStringLiteral("Work on this site"));
    btnImportFolder = Button(QStringLiteral("btnImportFolder"), QStringLiteral("Import folder\u2026"));
    btnDeleteSite = Button(QStringLiteral("btnDeleteSite"), QStringLiteral("Delete site\u2026"));
    btnSiteDatabase = Button(QStringLiteral("btnSiteDatabase"), QStringLiteral("Site book\u2026"));

    auto* search = new QHBoxLayout;
    search->setSpacing(kSectionSpacing);
    // Stretch 1 gives the search field all spare width; the order combo keeps its natural size.
    search->addWidget(edSiteSearch, 1);
    search->addWidget(cbSiteOrder);
    auto* siteButtons = new QHBoxLayout;
    siteButtons->setSpacing(kSpacing);
    siteButtons->addWidget(btnChooseSite);
    siteButtons->addWidget(btnEditSite);
    siteButtons->addWidget(btnSiteArchive);
    siteButtons->addWidget(btnDeleteSite);
    // The stretch separates the buttons acting on the selected site (left) from those adding sites
    // (right).
    siteButtons->addStretch(1);
    siteButtons->addWidget(btnNewSite);
    siteButtons->addWidget(btnImportFolder);

    lbSiteDetails = pagekit::Label(QStringLiteral("lbSiteDetails"), QString());
    lbSiteDetails->setWordWrap(true);
    lbSiteDetails->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Selectable, so the details can be copied.
    lbSiteDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Held between 200 and 280 pixels, so the list, with stretch 1, gets the rest of the row.
    lbSiteDetails->setMinimumWidth(200);
    lbSiteDetails->setMaximumWidth(280);
    auto* listAndDetails = new QHBoxLayout;
    listAndDetails->setSpacing(kSectionSpacing);
    listAndDetails->addWidget(lvSites, 1);
    listAndDetails->addWidget(lbSiteDetails);

    // The sites above, the selected one's history below: each row of
    // buttons has the window's whole width.
    auto* top = new QWidget;
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(kSpacing);
    topColumn->addLayout(search);
    // Only the list row stretches; the search and button rows keep their height.
    topColumn->addLayout(listAndDetails, 1);
    topColumn->addLayout(siteButtons);

    cbHistoryKind = new QComboBox;
    cbHistoryKind->setObjectName(QStringLiteral("cbHistoryKind"));
    lvSiteHistory = List("lvSiteHistory", 5);
    // Two versions are compared with each other, one with the window.
    lvSiteHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnCompareVersions = Button(QStringLiteral("btnCompareVersions"), QStringLiteral("Compare\u2026"));
    btnLoadVersion = Button(QStringLiteral("btnLoadVersion"), QStringLiteral("Load into window"));
    btnSaveVersion = Button(QStringLiteral("btnSaveVersion"), QStringLiteral("Save as file\u2026"));
    btnSiteFromVersion = Button(QStringLiteral("btnSiteFromVersion"), QStringLiteral("New site from it\u2026"));
    auto* historyHead = new QHBoxLayout;
    historyHead->setSpacing(kSectionSpacing);
    auto* historyLabel = pagekit::Label(QStringLiteral("lbSiteHistory"), QStringLiteral("History"));
    // The label's shortcut moves the focus to the history list.
    historyLabel->setBuddy(lvSiteHistory);
    access::Compose(lvSiteHistory, nullptr, {historyLabel});
    access::NameAs(cbHistoryKind, "txtNameHistoryKind");
    historyHead->addWidget(historyLabel);
    historyHead->addStretch(1);
    historyHead->addWidget(cbHistoryKind);
    auto* versionButtons = new QHBoxLayout;
    versionButtons->setSpacing(kSpacing);
    versionButtons->addWidget(btnCompareVersions);
    versionButtons->addWidget(btnLoadVersion);
    versionButtons->addWidget(btnSaveVersion);
    versionButtons->addStretch(1);
    versionButtons->addWidget(btnSiteFromVersion);
    // A check that found settings different: which, and the two ways out.
    checkFindings = new QWidget;
    checkFindings->setObjectName(QStringLiteral("checkFindings"));
    lvCheckDifferences = List("lvCheckDifferences", 3);
    auto* findingsLabel = pagekit::Label(QStringLiteral("lbCheckDifferences"),
                                         QStringLiteral("Settings the check found different:"));
    findingsLabel->setBuddy(lvCheckDifferences);
    btnLoadModuleValues = Button(QStringLiteral("btnLoadModuleValues"), QStringLiteral("Load the module's values"));
    btnWriteRecorded = Button(QStringLiteral("btnWriteRecorded"), QStringLiteral("Write the recorded configuration"));
    auto* findingsButtons = new QHBoxLayout;
    findingsButtons->setSpacing(kSpacing);
    findingsButtons->addWidget(btnLoadModuleValues);
    findingsButtons->addWidget(btnWriteRecorded);
    findingsButtons->addStretch(1);
    auto* findingsColumn = new QVBoxLayout(checkFindings);
    findingsColumn->setContentsMargins(0, 0, 0, 0);
    findingsColumn->setSpacing(kSpacing);
    findingsColumn->addWidget(findingsLabel);
    findingsColumn->addWidget(lvCheckDifferences, 1);
    findingsColumn->addLayout(findingsButtons);
    // Starts hidden, so at first the bottom pane holds only the history and its buttons.
    checkFindings->hide();
    auto* bottom = new QWidget;
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    bottomColumn->setSpacing(kSpacing);
    bottomColumn->addLayout(historyHead);
    // Stretch 2 against the findings' 1: once the findings are shown, the history gets two thirds
    // of the spare height and the findings one third.
    bottomColumn->addWidget(lvSiteHistory, 2);
    bottomColumn->addLayout(versionButtons);
    bottomColumn->addWidget(checkFindings, 1);

    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("splitSites"));
    split->setObjectName(QStringLiteral("splitSites"));
    // Neither pane can be dragged down to nothing.
    split->setChildrenCollapsible(false);
    split->addWidget(top);
    split->addWidget(bottom);
    // Equal factors share any change in window height evenly between the two panes.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    layout->setSpacing(kSpacing);
    // Which book, as whom, what waits; and where to choose another.
    auto* bookRow = new QHBoxLayout;
    bookRow->setSpacing(kSectionSpacing);
    bookRow->addWidget(lbSiteBook, 1);
    // Top-aligned, so the button stays level with the first line when the book text wraps.
    bookRow->addWidget(btnSiteDatabase, 0, Qt::AlignTop);
    layout->addLayout(bookRow);
    // The splitter takes all the height below the book row.
    layout->addWidget(split, 1);
    return page;
}

// Builds a framed bar with a message label and three buttons (work on this site, new site, not
// now), hidden at build, and returns it for the caller to place.
QWidget* TFormMain::BuildSiteOffer() {
    siteOffer = new QFrame;
    siteOffer->setObjectName(QStringLiteral("siteOffer"));
    // The cast holds because the object was made as a QFrame just above.
    static_cast<QFrame*>(siteOffer)->setFrameShape(QFrame::StyledPanel);
    lbSiteOffer = pagekit::Label(QStringLiteral("lbSiteOffer"), QString());
    lbSiteOffer->setWordWrap(true);
    btnOfferChoose = Button(QStringLiteral("btnOfferChoose"), QStringLiteral("Work on this site"));
    btnOfferNew = Button(QStringLiteral("btnOfferNew"), QStringLiteral("New site\u2026"));
    btnOfferClose = Button(QStringLiteral("btnOfferClose"), QStringLiteral("Not now"));
    auto* row = new QHBoxLayout(siteOffer);
    // Half the spacing above and below keeps the bar thinner than its side margins.
    row->setContentsMargins(kSpacing, kSpacing / 2, kSpacing, kSpacing / 2);
    row->setSpacing(kSpacing);
    row->addWidget(lbSiteOffer, 1);
    row->addWidget(btnOfferChoose);
    row->addWidget(btnOfferNew);
    row->addWidget(btnOfferClose);
    // The bar stays out of the layout until it is shown.
    siteOffer->hide();
    return siteOffer;
}

}  // namespace varnex
