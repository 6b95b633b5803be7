// The writer remembers the layer name it wrote last. Over seeded random drawings whose
// entities change layers at random, in runs and one by one, among names of equal length,
// names that differ only in case and names no layer has, every entity names the layer table
// entry its layer has: the first layer of an equal name without case, else "0". Both the
// whole drawing's writer and the stream writer are read back.
#include "platform/cadkit/DxfWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace platform::cadkit;

namespace {

// The group 8 values of the entity section, in order.
std::vector<QByteArray> entityLayers(const QByteArray &ADxf)
{
    const QList<QByteArray> lines = ADxf.split('\n');
    std::vector<QByteArray> out;
    bool inEntities = false;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].trimmed().toInt();
        const QByteArray &value = lines[i + 1];
        if (code == 2 && value == "ENTITIES")
            inEntities = true;
        else if (code == 0 && value == "ENDSEC")
            inEntities = false;
        else if (inEntities && code == 8)
            out.push_back(value);
    }
    return out;
}

TEST(DxfWriterLayers, EveryEntityNamesItsOwnLayerEntry)
{
    const QStringList declared { QStringLiteral("Wand"), QStringLiteral("Dach"),
        QStringLiteral("WAND"), QStringLiteral("Tür"), QStringLiteral("Flur") };
    // Asked for by entities: the declared names, other cases of them and names of no layer.
    const QStringList asked { QStringLiteral("Wand"), QStringLiteral("Dach"), QStringLiteral("WAND"),
        QStringLiteral("Tür"), QStringLiteral("Flur"), QStringLiteral("wand"), QStringLiteral("TÜR"),
        QStringLiteral("Keller"), QStringLiteral("Wind"), QStringLiteral("0"), QString() };
    QTemporaryDir dir;
    for (const unsigned seed : { 1u, 8u, 31u, 400u }) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TCadDrawing d;
        for (const QString &name : declared) {
            TCadLayer l;
            l.Name = name;
            d.Layers.push_back(l);
        }
        std::vector<QByteArray> expected;
        QString layer = asked.front();
        for (int i = 0; i < 600; ++i) {
            // Runs of one layer now and then, a new layer at every entity otherwise.
            if (rng() % 3 != 0)
                layer = asked[qsizetype(rng() % unsigned(asked.size()))];
            d.Entities.push_back(d.NewEntity());
            TCadEntity &e = *d.Entities.back();
            e.EntType = ceLine;
            e.Layer = layer;
            e.Point = { double(i), 0, 0 };
            QByteArray entry = "0";
            for (const QString &name : declared)
                if (name.compare(layer, Qt::CaseInsensitive) == 0) {
                    entry = name.toUtf8();
                    break;
                }
            expected.push_back(entry);
        }
        EXPECT_EQ(entityLayers(TDxfWriter(d).Write()), expected);

        const QString path = dir.filePath(QStringLiteral("streamed.dxf"));
        {
            TDxfStreamWriter stream(d, path);
            for (const TCadEntityPtr &e : d.Entities)
                stream.Add(*e, nullptr);
            stream.Finish();
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(entityLayers(f.readAll()), expected);
    }
}

} // namespace
