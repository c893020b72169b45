// The log page: every module log line in the wide pane, the lines of the two
// keyword lists in the narrower panes at the right.
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSplitter>

#include "ui/Accessibility.h"
#include "ui/FormMain.h"
#include "ui/PageKit.h"

namespace varnex {

using pagekit::Button;

namespace {
QPlainTextEdit* LogPane(const char* name) {
    auto* pane = new QPlainTextEdit;
    pane->setObjectName(QLatin1String(name));
    // Lines are only ever appended by the log stream; the user reads and copies.
    pane->setReadOnly(true);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return pane;
}
}  // namespace

QWidget* TFormMain::BuildLogPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsLog"));
    MemoLog1 = LogPane("MemoLog1");
    MemoLog2 = LogPane("MemoLog2");
    MemoLog3 = LogPane("MemoLog3");
    access::NameAs(MemoLog1, "txtNameLogAll");
    access::NameAs(MemoLog2, "txtNameLogFirst");
    access::NameAs(MemoLog3, "txtNameLogSecond");

    auto* right = new QSplitter(Qt::Vertical);
    right->setObjectName(QStringLiteral("splitLogPicks"));
    right->addWidget(MemoLog2);
    right->addWidget(MemoLog3);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("splitLog"));
    split->addWidget(MemoLog1);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);

    btnSaveLog = Button(QStringLiteral("btnSaveLog"), QStringLiteral("Save\u2026"));
    btnClearLog = Button(QStringLiteral("btnClearLog"), QStringLiteral("Clear"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(pagekit::kSpacing, 0, pagekit::kSpacing, pagekit::kSpacing);
    buttons->addStretch(1);
    buttons->addWidget(btnSaveLog);
    buttons->addWidget(btnClearLog);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    return page;
}

}  // namespace varnex
