/*
 * Turns plain text into typed ranges by running one combined regular expression over it. The kind
 * mask picks the patterns that are joined, and their named groups tell matches() which one hit.
 * The shared lookup reduces a mask to the known kinds and keeps one compiled detector for each
 * result.
 */
#include "ui/LinkDetector.h"

#include <QHash>

namespace {

// Links: a scheme or "www." start, then anything up to a blank or a closing mark.
const QString kLinkPattern
    = QStringLiteral(R"((?<link>\b(?:https?://|www\.)[^\s<>"]+[^\s<>".,;:!?)\]}'，。]))");
// Phone numbers: an optional "+", then 7 to 20 digits that may be grouped by blanks or dashes.
const QString kPhonePattern = QStringLiteral(R"((?<phone>(?<![\w+])\+?\d(?:[ \-]?\d){6,19}(?!\w)))");

} // namespace

// Expects at least one known kind, as the shared lookup ensures: an empty pattern would match the
// empty string at each position.
LinkDetector::LinkDetector(quint64 kinds)
    : m_kinds(kinds)
{
    QStringList alternatives;
    if (kinds & TextCheckingResult::Link)
        alternatives << kLinkPattern;
    if (kinds & TextCheckingResult::PhoneNumber)
        alternatives << kPhonePattern;
    m_pattern = QRegularExpression(alternatives.join(u'|'), QRegularExpression::CaseInsensitiveOption);
}

std::vector<TextCheckingResult> LinkDetector::matches(const QString &text) const
{
    std::vector<TextCheckingResult> results;
    auto it = m_pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        TextCheckingResult result;
        result.range = { int(match.capturedStart()), int(match.capturedLength()) };
        // A group that took no part, or is absent from the pattern, reports -1, so a phone-only
        // detector falls through to the else branch.
        if (match.capturedStart(QStringLiteral("link")) >= 0) {
            const QString link = match.captured(QStringLiteral("link"));
            result.kind = TextCheckingResult::Link;
            result.url = QUrl(
                link.startsWith(QStringLiteral("www."), Qt::CaseInsensitive) ? "http://" + link : link);
        } else {
            result.kind = TextCheckingResult::PhoneNumber;
            result.phoneNumber = match.captured(QStringLiteral("phone"));
        }
        results.push_back(result);
    }
    return results;
}

std::shared_ptr<const LinkDetector> LinkDetector::sharedLinkDetectorForTypes(quint64 kinds)
{
    // Dropping unknown bits first lets masks that differ only in those bits share an entry.
    kinds &= TextCheckingResult::Link | TextCheckingResult::PhoneNumber;
    if (kinds == 0)
        return nullptr;
    // User-interface thread only, like the labels that ask.
    static QHash<quint32, std::shared_ptr<const LinkDetector>> cache;
    const quint32 key = quint32(kinds);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    auto detector = std::make_shared<const LinkDetector>(kinds);
    cache.insert(key, detector);
    return detector;
}
