#pragma once

#include "ui/TzASMarkupParserBase.h"

// A few HTML tags: <b>, <u>, <font name=… size=…> and <font color=…>, in lower case only.
class TzASBasicHTMLParser : public TzASMarkupParserBase
{
public:
    TagTable tagMappings() const override;
};
