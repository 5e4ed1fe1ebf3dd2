#pragma once

#include <QRegularExpression>

#include <memory>
#include <vector>

#include "ui/TextCheckingResult.h"

// Finds web links and phone numbers in plain text, in text order. One detector per kind mask is
// shared by the whole process (the cache "TzAttributedLabel::DataDetectorCache").
class LinkDetector
{
public:
    explicit LinkDetector(quint64 kinds);

    quint64 kinds() const { return m_kinds; }
    std::vector<TextCheckingResult> matches(const QString &text) const;

    // nullptr for a mask of 0 or one with no kind this detector knows.
    static std::shared_ptr<const LinkDetector> sharedLinkDetectorForTypes(quint64 kinds);

private:
    quint64 m_kinds;
    QRegularExpression m_pattern;
};
