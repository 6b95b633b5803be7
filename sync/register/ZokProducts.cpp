/*
 * Turns a product key into one number, a display name, a buffer record and a place in a sort
 * order. write and read must keep the same field order, since the buffer carries no field names.
 * Of a comparer's result the sign is what counts, not the size.
 */
#include "sync/register/ZokProducts.h"

#include "sync/register/Wrapper.h"

namespace synchronisation {

bool TProgKey::isEqual(const TProgKey &andererKey) const
{
    return app == andererKey.app && jahr == andererKey.jahr
        && unterversion == andererKey.unterversion;
}

int32_t TProgKey::getCode() const
{
    // Product 6, year 2024 and sub-version 1 give 518144 ^ 16 ^ 6 = 518166. setCode gets the
    // fields back as long as product and sub-version lie in 0 to 15 and the year in 0 to 4095.
    return int32_t((uint32_t(jahr) << 8) ^ (uint32_t(unterversion) << 4) ^ uint32_t(app));
}

void TProgKey::setCode(int32_t code)
{
    app = TZokProdukte(code & 15);
    jahr = (code >> 8) & 4095;
    unterversion = (code >> 4) & 15;
}

QString ZokProductName(TZokProdukte app)
{
    if (app == Varnok)
        return QStringLiteral("Varnok");
    return QStringLiteral("Produkt %1").arg(int(app));
}

QString TProgKey::getKnotenName() const
{
    QString name = ZokProductName(app);
    if (unterversion == 0)
        name += QLatin1Char(' ') + QString::number(jahr);
    return name;
}

int64_t TProgKey::write(uint8_t *&buffer, int64_t &size) const
{
    return TWrapper::write(buffer, int32_t(app), size) + TWrapper::write(buffer, jahr, size)
        + TWrapper::write(buffer, unterversion, size);
}

bool TProgKey::read(const uint8_t *&buffer, int64_t &size)
{
    int32_t a = 0;
    TWrapper::tryRead(buffer, a, size);
    TWrapper::tryRead(buffer, jahr, size);
    TWrapper::tryRead(buffer, unterversion, size);
    app = TZokProdukte(a);
    return true;
}

int TGuidComparer::Compare(const QUuid &left, const QUuid &right)
{
    // Compared instead of subtracted, because the difference of two unsigned 32-bit values may not
    // fit an int; the later parts are narrow enough.
    if (left.data1 != right.data1)
        return left.data1 < right.data1 ? -1 : 1;
    if (left.data2 != right.data2)
        return int(left.data2) - int(right.data2);
    if (left.data3 != right.data3)
        return int(left.data3) - int(right.data3);
    for (int i = 0; i < 8; ++i) {
        if (left.data4[i] != right.data4[i])
            return int(left.data4[i]) - int(right.data4[i]);
    }
    return 0;
}

int TProgKeyComparer::Compare(const TProgKey &left, const TProgKey &right)
{
    // 2023 with sub-version 1 against 2024 with 0 gives -10 + 1 = -9: the year decides while
    // sub-versions differ by less than 10.
    return (int(left.app) - int(right.app)) * 1000 + (left.jahr - right.jahr) * 10
        + (left.unterversion - right.unterversion);
}

} // namespace synchronisation
