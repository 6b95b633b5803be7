// Every shape an import makes is first named after the count of the control's shapes: the
// name is written in one piece, and must read as the word and the decimal count always did,
// across every change in the number of digits and in both languages.
#include "plan/document/ZokCad.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/ScreenDensity.h"

#include <gtest/gtest.h>

#include <set>

using namespace plan;

TEST(CadImportCostNames, DefaultNamesReadAsTheWordAndTheCount)
{
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    const std::set<qsizetype> asked { 0, 1, 9, 10, 11, 99, 100, 101, 999, 1000, 9999, 10000,
        12345, 99999, 100000, 100001 };
    for (qsizetype i = 0; i <= *asked.rbegin(); ++i) {
        if (asked.count(i)) {
            for (const TZokLanguagesSet language : { lgGerman, lgEnglish }) {
                cad.SetLanguage(language);
                const QString expected
                    = (language == lgGerman ? QStringLiteral("Objekt ") : QStringLiteral("Object "))
                    + QString::number(i);
                TBaseShape *shape = cad.NewShape(soPolyLine);
                EXPECT_EQ(shape->FName.toStdString(), expected.toStdString());
                delete shape;
            }
        }
        cad.AddShape(cad.NewShape(soBaseObject));
    }
}
