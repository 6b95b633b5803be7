#pragma once

class QTextDocument;

namespace platform::richtext {

// Copies the content of source (text, formats, tables, lists, frames) into target, which
// must be empty: the same document that inserting a QTextDocumentFragment of source gives.
// Documents of paragraphs and tables without merged cells are copied in one walk; others
// through the fragment, which copies twice.
void copyContent(const QTextDocument *source, QTextDocument *target);

// The copy through QTextDocumentFragment, for every kind of content.
void copyContentThroughFragment(const QTextDocument *source, QTextDocument *target);

} // namespace platform::richtext
