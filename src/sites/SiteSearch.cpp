/*
 * Builds a search index over site summaries. Each site's searchable fields are folded once to
 * lower case without accents, and the two orders are sorted once, so matching as the user types
 * only scans ready strings. Match filters one of the orders, keeping the sites whose folded text
 * contains every typed word.
 */
#include "sites/SiteSearch.h"

#include <QStringList>
#include <algorithm>
#include <numeric>

namespace varnex {

QString Folded(const QString& text) {
    // Decomposed, the accents are marks of their own, which go.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) folded += c;
    return folded;
}

SiteIndex::SiteIndex(std::vector<SiteSummary> list) : sites(std::move(list)) {
    folded.reserve(sites.size());
    for (const SiteSummary& s : sites)
        // A separator no one types keeps a word from matching across fields.
        folded.push_back(Folded(QStringList{s.name, s.customer, s.address, s.phone, s.account}.join(QChar(0x1F))));
    byName.resize(sites.size());
    std::iota(byName.begin(), byName.end(), 0);
    std::stable_sort(byName.begin(), byName.end(), [&](int a, int b) {
        const QString& x = sites[static_cast<std::size_t>(a)].name;
        const QString& y = sites[static_cast<std::size_t>(b)].name;
        const int c = x.compare(y, Qt::CaseInsensitive);
        // Names equal apart from case fall back to exact order, so the result does not depend on
        // the input order.
        return c != 0 ? c < 0 : x < y;
    });
    byContact = byName;
    // The sort is stable over byName, so sites with equal last-contact times, including those with
    // none, stay in name order.
    std::stable_sort(byContact.begin(), byContact.end(), [&](int a, int b) {
        return sites[static_cast<std::size_t>(a)].lastAtMs > sites[static_cast<std::size_t>(b)].lastAtMs;
    });
}

std::vector<int> SiteIndex::Match(const QString& text, SiteOrder order) const {
    const std::vector<int>& all = order == SiteOrder::ByName ? byName : byContact;
    const QStringList words = Folded(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return all;
    std::vector<int> matching;
    for (const int i : all) {
        const QString& haystack = folded[static_cast<std::size_t>(i)];
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return haystack.contains(w); }))
            matching.push_back(i);
    }
    return matching;
}

}  // namespace varnex
