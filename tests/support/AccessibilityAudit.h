#pragma once
// What assistive technology finds in a window: every control it can reach,
// whether it has a name, whether its name tells it from its siblings, and
// whether a field is tied to the label beside it. Test-only.
#include <QAccessible>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace varnex::testing {

struct AccessibilityFinding {
    QString where;    // the named ancestors, outermost first
    QString role;
    QString name;
    QString problem;  // "no name", "same name as another", "no label"
    QString object{};  // the widget's object name, to find it by
    QString description{};
};

struct AccessibilityAudit {
    int interactive = 0;
    int unnamed = 0;
    int duplicated = 0;
    int fields = 0;
    int unlabelled = 0;
    std::vector<AccessibilityFinding> findings;
    std::vector<AccessibilityFinding> reached;  // every control, in tree order
};

inline bool Interactive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::ProgressBar:
        case QAccessible::PageTab:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::Tree:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
            return true;
        default:
            return false;
    }
}

// A field holds a value its caption explains: it is tied to a label.
inline bool Field(QAccessible::Role role) {
    return role == QAccessible::EditableText || role == QAccessible::SpinBox || role == QAccessible::ComboBox ||
           role == QAccessible::ProgressBar || role == QAccessible::Slider;
}

inline QString RoleName(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton: return QStringLiteral("button");
        case QAccessible::CheckBox: return QStringLiteral("check box");
        case QAccessible::RadioButton: return QStringLiteral("radio button");
        case QAccessible::ComboBox: return QStringLiteral("drop-down list");
        case QAccessible::EditableText: return QStringLiteral("text field");
        case QAccessible::SpinBox: return QStringLiteral("spin edit");
        case QAccessible::Slider: return QStringLiteral("slider");
        case QAccessible::ProgressBar: return QStringLiteral("bar");
        case QAccessible::PageTab: return QStringLiteral("page tab");
        default: return QStringLiteral("role %1").arg(int(role));
    }
}

inline void Walk(QAccessibleInterface* node, const QStringList& ancestors, AccessibilityAudit& audit,
                 QMap<QString, int>& seen, std::vector<AccessibilityFinding>& all) {
    if (!node || !node->isValid() || node->state().invisible) return;
    const QAccessible::Role role = node->role();
    const QString name = node->text(QAccessible::Name).trimmed();
    if (Interactive(role)) {
        ++audit.interactive;
        AccessibilityFinding f{ancestors.join(QStringLiteral(" > ")), RoleName(role), name, QString(),
                               node->object() ? node->object()->objectName() : QString(),
                               node->text(QAccessible::Description)};
        if (name.isEmpty()) {
            ++audit.unnamed;
            f.problem = QStringLiteral("no name");
            audit.findings.push_back(f);
        } else {
            // What tells a control apart is its name and the labels tied to it
            // (a drop-down list here is named by its current item).
            QString labels;
            for (const auto& [label, relation] : node->relations(QAccessible::Label))
                if (label) labels += label->text(QAccessible::Name) + QLatin1Char('|');
            const QString key = f.role + QLatin1Char('|') + f.where + QLatin1Char('|') + labels + name;
            if (++seen[key] == 2) {
                ++audit.duplicated;
                f.problem = QStringLiteral("same name as another");
                audit.findings.push_back(f);
            }
        }
        if (Field(role)) {
            ++audit.fields;
            // A field in a grid cell has no caption of its own: a name
            // given on purpose (its row and column) stands for one.
            const auto* widget = qobject_cast<const QWidget*>(node->object());
            const bool namedOnPurpose = widget && !widget->accessibleName().isEmpty() &&
                                        node->text(QAccessible::Name) == widget->accessibleName();
            if (node->relations(QAccessible::Label).isEmpty() && !namedOnPurpose) {
                ++audit.unlabelled;
                AccessibilityFinding unlabelled = f;
                unlabelled.problem = QStringLiteral("no label");
                audit.findings.push_back(unlabelled);
            }
        }
        all.push_back(f);
    }
    QStringList inner = ancestors;
    if (!Interactive(role) && !name.isEmpty()) inner << name;
    for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), inner, audit, seen, all);
}

// Every control of `root` that a screen reader reaches, and what is wrong
// with each.
inline AccessibilityAudit Audit(QWidget* root) {
    QAccessible::setActive(true);
    AccessibilityAudit audit;
    QMap<QString, int> seen;
    Walk(QAccessible::queryAccessibleInterface(root), {}, audit, seen, audit.reached);
    return audit;
}

}  // namespace varnex::testing
