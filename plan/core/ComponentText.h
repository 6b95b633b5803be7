#pragma once

#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

namespace plan {

class TGraphic;

// A component text that cannot be parsed.
class EParserError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// The text form in which plan files keep a picture: an image component object block whose
// Picture.Data property holds the graphic's class name and its file bytes. No graphic (or
// an empty one) gives empty text.
QString ComponentToText(const TGraphic *graphic);

// The picture of such a text: a graphic of the class the text names, loaded from the file
// bytes found by their signature. nullptr when the block holds no picture or names a class
// this build does not know. Raises EParserError for a damaged text and EInvalidGraphic for
// damaged picture bytes.
std::unique_ptr<TGraphic> ComponentFromText(const QString &text);
// The same for a text held as its Windows-1252 bytes, as a plan file's picture item
// inflates to: the picture of ComponentFromText(Cp1252ToString(text)), raising as it does.
std::unique_ptr<TGraphic> ComponentFromCp1252(const QByteArray &text);

// The bytes of a binary property's hex digits (either case), white space between them
// skipped. Raises EParserError for a character that is neither, or an odd count of digits.
QByteArray BinaryFromHexText(QStringView hex);

} // namespace plan
