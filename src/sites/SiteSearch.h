#pragma once
#include <QString>
#include <vector>

#include "sites/SiteStore.h"

namespace varnex {

// How the site list is ordered.
enum class SiteOrder { ByName, ByLastContact };

// The site list, ready to be searched as the user types: each site's text
// folded once, both orders sorted once.
class SiteIndex {
public:
    SiteIndex() = default;
    explicit SiteIndex(std::vector<SiteSummary> sites);

    const std::vector<SiteSummary>& Sites() const { return sites; }
    // The sites that match: every word of `text` (blank-separated, case and
    // accents aside) is found in the name, customer, address, phone number
    // or Contact-ID number; an empty text matches every site. Indexes into
    // Sites(), by name, or by last contact (the newest first; sites without
    // events last, by name).
    std::vector<int> Match(const QString& text, SiteOrder order = SiteOrder::ByName) const;

private:
    std::vector<SiteSummary> sites;
    std::vector<QString> folded;
    std::vector<int> byName, byContact;
};

// Lower case, accents taken off: how texts are compared in a search.
QString Folded(const QString& text);

}  // namespace varnex
