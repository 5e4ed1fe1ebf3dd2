#pragma once

#include <QList>
#include <QRegularExpressionMatch>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "ui/AttributedString.h"

// A colour named in markup: "#" with 3, 4, 6 or 8 hexadecimal digits (RGB, RGBA, RRGGBB, RRGGBBAA), or
// one of the fixed colour names in lower case. Names are only ever looked up in a fixed table.
std::optional<QColor> colorFromMarkupText(const QString &text);
// The platform's named colours ("red", "darkGray", …), by exact name; nothing for any other name.
std::optional<QColor> namedPlatformColor(const QString &name);

// Applies a table of patterns, each with a rule that builds the styled replacement of a match.
class TzASMarkupParserBase
{
public:
    // A rule gets the text as it stood when its pattern's turn began and one match.
    using Rule = std::function<AttributedString(
        const AttributedString &snapshot, const QRegularExpressionMatch &match)>;
    using TagTable = QList<std::pair<QString, Rule>>;

    virtual ~TzASMarkupParserBase() = default;
    // Each kind answers its own table; the base alone throws std::logic_error.
    virtual TagTable tagMappings() const;

    void processMarkupInAttributedString(AttributedString &text) const;
    AttributedString attributedStringByProcessingMarkupInAttributedString(const AttributedString &text) const;
    std::optional<AttributedString> attributedStringByProcessingMarkupInString(const QString &text) const;

protected:
    // The shared rule shape: the content group's styled text, styled when not empty.
    static Rule styleGroup(int group,
        std::function<void(AttributedString &content, const AttributedString &snapshot,
            const QRegularExpressionMatch &match)>
            style);
};
