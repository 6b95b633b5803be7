#pragma once

#include "platform/richtext/RichDocument.h"

#include <QString>

namespace platform::richtext {

// Writes the body of a RichDocument as HTML: the content of the <body> element only
// (paragraphs, formatted spans, tables with their borders and shading, pictures as data
// URIs). Characters outside ASCII are written as numeric character references. Header,
// footer and page setup are not part of the output. An empty document gives the empty
// text; otherwise the text has no white space at either end.
class HtmlWriter
{
public:
    static QString writeBody(const RichDocument &document);
};

} // namespace platform::richtext
