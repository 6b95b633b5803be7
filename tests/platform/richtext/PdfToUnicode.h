/*
 * Extracts from a PDF the Unicode values its fonts map their glyphs to, so that tests can search
 * them for a code such as <0020>. The overload for a file name reads the file and passes its bytes
 * to the other one, which walks the fonts of each page. A font used on several pages is listed
 * once per page.
 */
#pragma once

// The qpdf headers ask users to say which pointer API they use.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace pdftools {

// The destinations of every ToUnicode map of the file, one text per font: the source codes
// (one per bfchar line, two per bfrange line) are left out.
inline QStringList toUnicodeDestinations(const QByteArray &file)
{
    QPDF pdf;
    pdf.processMemoryFile("pdf", file.constData(), size_t(file.size()));
    QStringList maps;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // getAttribute also finds resources inherited from the page tree; false asks for no
        // private copy, as nothing is changed.
        QPDFObjectHandle fonts = page.getAttribute("/Resources", false).getKey("/Font");
        if (!fonts.isDictionary())
            continue;
        for (const std::string &key : fonts.getKeys()) {
            QPDFObjectHandle map = fonts.getKey(key).getKey("/ToUnicode");
            if (!map.isStream())
                continue;
            std::shared_ptr<Buffer> data = map.getStreamData(qpdf_dl_all);
            const QString cmap = QString::fromLatin1(
                reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
            QString destinations;
            for (const char *kind : { "bfchar", "bfrange" }) {
                const QString begin = QStringLiteral("begin") + QLatin1String(kind);
                const QString end = QStringLiteral("end") + QLatin1String(kind);
                // Number of ">" to skip: "<0003> <0020>" with 1 and "<0003> <0005> <0020>" with 2
                // both leave " <0020>".
                const int sources = QLatin1String(kind) == QLatin1String("bfchar") ? 1 : 2;
                for (qsizetype at = cmap.indexOf(begin); at >= 0;
                     at = cmap.indexOf(begin, at + 1)) {
                    const QString section = cmap.mid(at + begin.size()).section(end, 0, 0);
                    for (const QString &line : section.split(u'\n'))
                        destinations += line.section(u'>', sources) + u' ';
                }
            }
            maps << destinations;
        }
    }
    return maps;
}

inline QStringList toUnicodeDestinations(const QString &fileName)
{
    QFile file(fileName);
    // An unreadable file gives the same empty list as one without maps.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return toUnicodeDestinations(file.readAll());
}

} // namespace pdftools
