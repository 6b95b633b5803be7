/*
 * Carries page settings between memory and the Meta JSON. A new object starts from the cleared
 * defaults, Load replaces them when the JSON holds settings, and Save writes them back under the
 * same key. Owner links the two: Load records it, and Save writes only for that same owner.
 */
#include "checklists/model/PageInfos.h"

#include "checklists/model/MetaJson.h"

#include <limits>

namespace checklists {

namespace {

const QString PageSetupKey = QStringLiteral("PageSetup");

// A whole number that fits 32 bits, else the default: page settings never fail on content.
int32_t readInt(const MetaJson &Obj, const char *Name, int32_t Default)
{
    const MetaJson &value = Obj.value(QLatin1String(Name));
    if (!value.isInteger())
        return Default;
    // The range is checked on the 64-bit number before narrowing, so 2147483648 gives Default
    // instead of wrapping to a negative size.
    const int64_t number = value.toInt64();
    if (number < std::numeric_limits<int32_t>::min()
        || number > std::numeric_limits<int32_t>::max())
        return Default;
    return int32_t(number);
}

} // namespace

void TPageInfos::Clear()
{
    // The constructor relies on this to set every field, as none has an initializer. In twips
    // (1440 to the inch), 11906 is about 210 mm.
    Owner = ldoNone;
    PageHeight = 16838;
    PageWidth = 11906;
    Landscape = false;
    MarginHeader = 720;
    MarginFooter = 720;
    BottomMargin = 510;
    RightMargin = 640;
    LeftMargin = 530;
    TopMargin = 410;
}

bool TPageInfos::Equals(const TPageInfos &Other) const
{
    // Settings of two different owners can be equal, but unset settings never equal set ones, even
    // with the same sizes.
    return WasSet() == Other.WasSet() && PageHeight == Other.PageHeight
        && PageWidth == Other.PageWidth && Landscape == Other.Landscape
        && MarginHeader == Other.MarginHeader && MarginFooter == Other.MarginFooter
        && BottomMargin == Other.BottomMargin && RightMargin == Other.RightMargin
        && LeftMargin == Other.LeftMargin && TopMargin == Other.TopMargin;
}

void TPageInfos::Apply(const TPageInfos &Other)
{
    *this = Other;
}

void TPageInfos::Load(const MetaJson &RootJsOn, TListDataOwner AOwner)
{
    const MetaJson &setup = RootJsOn.value(PageSetupKey);
    if (!setup.isObject())
        return;
    // Fallbacks come from a fresh object, so a missing key does not keep a value from an earlier
    // Load.
    const TPageInfos cleared;
    Owner = AOwner;
    PageHeight = readInt(setup, "PageHeight", cleared.PageHeight);
    PageWidth = readInt(setup, "PageWidth", cleared.PageWidth);
    // Only the integer 1 means landscape; 0, 2 or a missing key gives portrait.
    Landscape = readInt(setup, "Landscape", 0) == 1;
    MarginHeader = readInt(setup, "MarginHeader", cleared.MarginHeader);
    MarginFooter = readInt(setup, "MarginFooter", cleared.MarginFooter);
    BottomMargin = readInt(setup, "BottomMargin", cleared.BottomMargin);
    RightMargin = readInt(setup, "RightMargin", cleared.RightMargin);
    LeftMargin = readInt(setup, "LeftMargin", cleared.LeftMargin);
    TopMargin = readInt(setup, "TopMargin", cleared.TopMargin);
}

void TPageInfos::Save(MetaJson &RootJsOn, TListDataOwner AOwner) const
{
    // On an owner mismatch RootJsOn stays untouched, including a "PageSetup" it already holds.
    if (!WasSet() || Owner != AOwner)
        return;
    MetaJson setup = MetaJson::object();
    setup.insert(QStringLiteral("PageHeight"), PageHeight);
    setup.insert(QStringLiteral("PageWidth"), PageWidth);
    setup.insert(QStringLiteral("Landscape"), Landscape ? 1 : 0);
    setup.insert(QStringLiteral("MarginHeader"), MarginHeader);
    setup.insert(QStringLiteral("MarginFooter"), MarginFooter);
    setup.insert(QStringLiteral("BottomMargin"), BottomMargin);
    setup.insert(QStringLiteral("RightMargin"), RightMargin);
    setup.insert(QStringLiteral("LeftMargin"), LeftMargin);
    setup.insert(QStringLiteral("TopMargin"), TopMargin);
    RootJsOn.insert(PageSetupKey, setup);
}

} // namespace checklists
