// The names a load hands to its entities (layers, line types, styles, blocks) are kept once for
// the program: they must read as the file has them, outlive the drawing, never change under a
// caller that edits its copy, and stay within their bound.
#include "platform/cadkit/DxfReader.h"

#include "tests/platform/cadkit/CadTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>
#include <stdexcept>
#include <vector>

using namespace platform::cadkit;

namespace {

void pair(QByteArray &out, int code, const QByteArray &value)
{
    out += QByteArray::number(code) + '\n' + value + '\n';
}

// Entities on named layers with line types, text styles and inserts of named blocks; the
// names carry prefix, so that one layout of a drawing can be read under other names.
QByteArray namedDrawing(unsigned seed, const QByteArray &prefix, int entities)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto layer = [&](int i) { return prefix + "Lage " + QByteArray::number(i); };
    auto block = [&](int i) { return prefix + "Tür" + QByteArray::number(i); };
    QByteArray d;
    pair(d, 0, "SECTION");
    pair(d, 2, "HEADER");
    pair(d, 9, "$ACADVER");
    pair(d, 1, "AC1021"); // UTF-8
    pair(d, 0, "ENDSEC");
    pair(d, 0, "SECTION");
    pair(d, 2, "TABLES");
    pair(d, 0, "TABLE");
    pair(d, 2, "LAYER");
    for (int i = 0; i < 5; ++i) {
        pair(d, 0, "LAYER");
        pair(d, 2, layer(i));
        pair(d, 62, QByteArray::number(1 + i));
        pair(d, 70, "0");
    }
    pair(d, 0, "ENDTAB");
    pair(d, 0, "ENDSEC");
    pair(d, 0, "SECTION");
    pair(d, 2, "BLOCKS");
    for (int b = 0; b < 3; ++b) {
        pair(d, 0, "BLOCK");
        pair(d, 2, block(b));
        pair(d, 10, "0");
        pair(d, 20, "0");
        pair(d, 70, "0");
        pair(d, 0, "LINE");
        pair(d, 8, b == 0 ? QByteArray("0") : layer(b));
        pair(d, 10, "0");
        pair(d, 20, "0");
        pair(d, 11, QByteArray::number(b + 1));
        pair(d, 21, "0");
        pair(d, 0, "ENDBLK");
    }
    pair(d, 0, "ENDSEC");
    pair(d, 0, "SECTION");
    pair(d, 2, "ENTITIES");
    for (int i = 0; i < entities; ++i) {
        const QByteArray x = QByteArray::number(pick(2000) / 8.0);
        const QByteArray y = QByteArray::number(pick(2000) / 4.0);
        switch (pick(4)) {
        case 0:
            pair(d, 0, "LINE");
            pair(d, 8, layer(pick(5)));
            if (pick(3) == 0)
                pair(d, 6, prefix + "STRICH");
            pair(d, 10, x);
            pair(d, 20, y);
            pair(d, 11, y);
            pair(d, 21, x);
            break;
        case 1:
            pair(d, 0, "TEXT");
            pair(d, 8, layer(pick(5)));
            pair(d, 7, prefix + "Schrift");
            pair(d, 10, x);
            pair(d, 20, y);
            pair(d, 40, "0.25");
            pair(d, 1, "Raum " + QByteArray::number(i));
            break;
        case 2:
            pair(d, 0, "INSERT");
            pair(d, 8, layer(pick(5)));
            pair(d, 2, block(pick(3)));
            pair(d, 10, x);
            pair(d, 20, y);
            pair(d, 50, QByteArray::number(pick(360)));
            break;
        default:
            pair(d, 0, "HATCH");
            pair(d, 8, layer(pick(5)));
            pair(d, 2, prefix + "ANSI31");
            pair(d, 70, "0");
            pair(d, 91, "1");
            pair(d, 92, "2");
            pair(d, 72, "0");
            pair(d, 73, "1");
            pair(d, 93, "3");
            for (int k = 0; k < 3; ++k) {
                pair(d, 10, QByteArray::number(k));
                pair(d, 20, QByteArray::number(k * k));
            }
            break;
        }
    }
    pair(d, 0, "ENDSEC");
    pair(d, 0, "EOF");
    return d;
}

// Every name an entity holds, with its kind and where its block leads, in file order.
QStringList names(const TCadDrawing &d)
{
    QStringList out;
    for (const auto &e : d.Entities)
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(e->EntName, e->Layer, e->LineType, e->Style, e->BlockName,
                       e->Details().PatternName, e->Block ? e->Block->Name : QStringLiteral("-"));
    return out;
}

QStringList withPrefix(QStringList list, const QString &from, const QString &to)
{
    for (QString &s : list)
        s.replace(from, to);
    return list;
}

TEST(CadLoadCost, KeptNamesReadAsGivenAndShareTheirCharacters)
{
    struct Case
    {
        QString name;
        bool kept;
    };
    const Case cases[] = {
        { QStringLiteral("Wände"), true },
        { QStringLiteral("walls"), true },
        { QStringLiteral("Walls"), true }, // case kept: a name of its own
        { QString(int(KeptNameLength), QLatin1Char('a')), true },
        { QString(int(KeptNameLength) + 1, QLatin1Char('b')), false },
        { QString(), false },
        { QStringLiteral(""), false },
    };
    for (const Case &c : cases) {
        const QString first = KeptName(c.name);
        const QString again = KeptName(QString(c.name.constData(), c.name.size()));
        EXPECT_EQ(first, c.name) << c.name.left(8).toStdString();
        EXPECT_EQ(first.isNull(), c.name.isNull()) << c.name.left(8).toStdString();
        EXPECT_EQ(!first.isEmpty() && first.constData() == again.constData(), c.kept)
            << c.name.left(8).toStdString();
    }
    EXPECT_NE(KeptName(QStringLiteral("walls")).constData(),
        KeptName(QStringLiteral("Walls")).constData());
}

// Two drawings loaded one after the other hand their entities the same characters for the
// same name, and the names stay readable and unchanged after the drawings are gone, also when
// a copy is edited.
TEST(CadLoadCost, EntityNamesOutliveTheirDrawingAndDoNotChangeWithCopies)
{
    const QByteArray bytes = namedDrawing(7, "K-", 400);
    QStringList expected, kept;
    const QChar *layerChars = nullptr;
    {
        auto a = LoadDxf(bytes);
        auto b = LoadDxf(bytes);
        ASSERT_EQ(a->Entities.size(), 400u);
        expected = names(*a);
        EXPECT_EQ(names(*b), expected);
        for (std::size_t i = 0; i < a->Entities.size(); ++i) {
            const TCadEntity &x = *a->Entities[i], &y = *b->Entities[i];
            EXPECT_EQ(x.Layer.constData(), y.Layer.constData()) << i;
            EXPECT_EQ(x.BlockName.constData(), y.BlockName.constData()) << i;
            kept << x.Layer << x.LineType << x.Style << x.BlockName << x.Details().PatternName;
        }
        layerChars = a->Entities[0]->Layer.constData();
        // Editing a copy leaves the entities' names alone.
        QString edited = a->Entities[0]->Layer;
        edited += QStringLiteral(" (alt)");
        edited[0] = QLatin1Char('#');
        EXPECT_EQ(names(*a), expected);
    }
    // The drawings are gone; the names their entities held read on.
    QStringList again;
    for (int i = 0; i < kept.size(); i += 5)
        again << kept[i];
    EXPECT_EQ(again.size(), 400);
    EXPECT_TRUE(again[0].startsWith(QStringLiteral("K-Lage ")));
    EXPECT_EQ(LoadDxf(bytes)->Entities[0]->Layer.constData(), layerChars);
    EXPECT_EQ(names(*LoadDxf(bytes)), expected);
}

// Once the bound is reached, names come as strings of their own: seeded drawings read with
// names not kept give what the same drawings give with kept names.
TEST(CadLoadCost, NamesBeyondTheBoundReadTheSameAsKeptNames)
{
    std::vector<QStringList> keptReads;
    for (unsigned seed = 1; seed <= 4; ++seed)
        keptReads.push_back(names(*LoadDxf(namedDrawing(seed, "Kept-", 300))));
    // Fill what is left of the bound with names of the longest kept length.
    qsizetype before = KeptNamesSize();
    for (int i = 0; KeptNamesSize() + KeptNameLength <= KeptNameCharacters; ++i) {
        KeptName(QString::number(i).leftJustified(int(KeptNameLength), QLatin1Char('.')));
        ASSERT_GT(KeptNamesSize(), before) << i;
        before = KeptNamesSize();
    }
    // The few characters left may still take a short name, never one over the bound.
    for (int i = 0; i < 64; ++i)
        KeptName(QStringLiteral("f%1").arg(i));
    EXPECT_LE(KeptNamesSize(), KeptNameCharacters);
    const QString late = QStringLiteral("Spät hinzugekommen %1").arg(KeptNamesSize());
    EXPECT_EQ(KeptName(late), late);
    // Returned as it is, not copied into the store.
    EXPECT_EQ(KeptName(late).constData(), late.constData());
    EXPECT_NE(KeptName(QString(late.constData(), late.size())).constData(),
        KeptName(QString(late.constData(), late.size())).constData());
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const QStringList read = names(*LoadDxf(namedDrawing(seed, "Late-", 300)));
        EXPECT_EQ(
            read, withPrefix(keptReads[seed - 1], QStringLiteral("Kept-"), QStringLiteral("Late-")))
            << seed;
    }
    EXPECT_LE(KeptNamesSize(), KeptNameCharacters);
}

// An entity's rarely filled lists against std::vector under the same seeded edits: every
// state reads the same, through the list's own calls and through the vector it converts to.
// Names of one length with the same first and last byte fall on one place of the reader's
// name cache: only their bytes between tell them apart, a byte in every place and every
// length up to beyond two words.
TEST(CadLoadCost, NamesDifferingInOneByteStayApart)
{
    std::vector<QByteArray> names;
    for (int length = 2; length <= 24; ++length)
        for (int at = 1; at + 1 < length; ++at) {
            QByteArray name(length, 'n');
            name[0] = 'L';
            name[at] = 'x';
            names.push_back(name);
            names.push_back(QByteArray(length, 'n').replace(0, 1, "L"));
        }
    std::mt19937 rng(106);
    QByteArray d = "0\nSECTION\n2\nENTITIES\n";
    std::vector<QByteArray> written;
    for (int i = 0; i < 3000; ++i) {
        written.push_back(names[rng() % names.size()]);
        d += "0\nLINE\n8\n" + written.back() + "\n10\n1\n20\n2\n11\n3\n21\n4\n";
    }
    d += "0\nENDSEC\n0\nEOF\n";
    const auto drawing = LoadDxf(d);
    ASSERT_EQ(drawing->Entities.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(drawing->Entities[i]->Layer, QString::fromLatin1(written[i])) << "entity " << i;
}

TEST(CadLoadCost, RareListsBehaveAsVectorsUnderSeededEdits)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        TCadList<double> list;
        std::vector<double> model;
        auto check = [&](int step) {
            const TCadList<double> &view = list;
            ASSERT_EQ(list.size(), model.size()) << seed << '/' << step;
            ASSERT_EQ(list.empty(), model.empty()) << seed << '/' << step;
            ASSERT_EQ(static_cast<const std::vector<double> &>(view), model) << seed << '/' << step;
            ASSERT_EQ(std::vector<double>(list.begin(), list.end()), model);
            ASSERT_EQ(std::vector<double>(view.begin(), view.end()), model);
            if (!model.empty()) {
                ASSERT_EQ(list.back(), model.back());
                ASSERT_EQ(view.front(), model.front());
                ASSERT_EQ(list[model.size() / 2], model[model.size() / 2]);
            }
            EXPECT_THROW(view.at(model.size()), std::out_of_range);
        };
        for (int step = 0; step < 300; ++step) {
            const double v = double(rng() % 1000) / 8;
            switch (rng() % 10) {
            case 0:
            case 1:
            case 2:
                list.push_back(v);
                model.push_back(v);
                break;
            case 3:
                list.emplace_back(v) += 1;
                model.emplace_back(v) += 1;
                break;
            case 4:
                if (!model.empty()) {
                    list.pop_back();
                    model.pop_back();
                }
                break;
            case 5:
                if (rng() % 4 == 0) {
                    list.clear();
                    model.clear();
                }
                break;
            case 6: {
                const std::size_t n = rng() % 6;
                list.resize(n);
                model.resize(n);
                break;
            }
            case 7:
                list = { v, v + 1 };
                model = { v, v + 1 };
                break;
            case 8: {
                // Moved out and back, and edited through the vector it holds.
                TCadList<double> other = std::move(list);
                list = std::move(other);
                list.Items().insert(list.Items().begin(), v);
                model.insert(model.begin(), v);
                break;
            }
            default:
                list.reserve(rng() % 3);
                for (double &x : list)
                    x *= 2;
                for (double &x : model)
                    x *= 2;
                break;
            }
            check(step);
        }
    }
}

} // namespace
