#pragma once
#include <QString>

#include "sites/SiteStore.h"

namespace varnex::sitetest {

// A configuration of `count` settings, each value carrying `seed`.
inline Configuration SomeConfiguration(const QString& seed, int count = 205) {
    Configuration c;
    for (int i = 0; i < count; ++i) c.emplace(QStringLiteral("KEY:%1").arg(i, 3, 10, QLatin1Char('0')), seed + QString::number(i));
    return c;
}

// A write of every setting of SomeConfiguration(seed), each sent and
// confirmed: what a killed writer must leave whole or not at all.
inline NewEvent WriteEvent(const QString& seed, int count = 205) {
    NewEvent e;
    e.kind = QStringLiteral("write");
    e.link = QStringLiteral("usb");
    e.outcome = QStringLiteral("Wrote %1 settings.").arg(count);
    e.complete = true;
    e.configuration = SomeConfiguration(seed, count);
    for (const auto& [key, value] : *e.configuration) e.sent.push_back({key, std::nullopt, value, true});
    return e;
}

}  // namespace varnex::sitetest
