#pragma once

#include "platform/richtext/RichDocument.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextDocument;
class QTextTable;

namespace richtexttest {

// Fills `document` with one of everything the RTF reader and writer handle: formatted
// runs, paragraph formats, styles, fields, variables, header and footer, tables with
// per-side borders, shading, heading rows, merged and nested cells, PNG and JPEG
// pictures, a cell background picture and a page break.
void buildReferenceDocument(platform::richtext::RichDocument &document);

// Small encoded pictures for tests.
QByteArray pngBytes(int width = 24, int height = 12);
QByteArray jpegBytes(int width = 16, int height = 16);

// Differences between two documents, compared field by field (page setup, variables,
// styles, then body, header and footer: text, paragraph and character formats, fields,
// pictures and their bytes, tables, cells and their formats). Empty when equal.
QStringList compareDocuments(const platform::richtext::RichDocument &expected,
    const platform::richtext::RichDocument &actual);

// The first table directly in the document's root frame, or none.
QTextTable *firstTable(QTextDocument *document);

} // namespace richtexttest
