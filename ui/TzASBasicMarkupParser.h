#pragma once

#include "ui/TzASMarkupParserBase.h"

// Light markup: *bold*, _underline_, `monospace` and {colour|text}.
class TzASBasicMarkupParser : public TzASMarkupParserBase
{
public:
    TagTable tagMappings() const override;
};
