#pragma once

#include "checklists/model/ListLayout.h"
#include "checklists/model/ScaleMeasurement.h"

#include "platform/rtl/DateTime.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace checklists {

class TListInfos;

// Raised by Insert, Update and Remove with the layout, its position and the action.
using TListLayoutEdit = std::function<void(TListLayout *Item, int Index, TEditAction Action)>;

// The row layouts of one list: its own layouts in insertion order (owned; removed ones stay,
// marked, until the list is freed), the default layout, the three built-in layouts (images,
// extras, header; never stored) and the line lists of the last screen and print measuring.
class TListLayoutList
{
public:
    using TLayouts = std::vector<std::unique_ptr<TListLayout>>;

    explicit TListLayoutList(TListInfos *ListInfo);
    ~TListLayoutList();
    TListLayoutList(const TListLayoutList &) = delete;
    TListLayoutList &operator=(const TListLayoutList &) = delete;

    TListLayout *GetItem(int Index) const { return FList.at(size_t(Index)).get(); }
    int Count() const { return int(FList.size()); }
    int IndexOf(const TListLayout *Item) const;
    TLayouts::const_iterator begin() const { return FList.begin(); }
    TLayouts::const_iterator end() const { return FList.end(); }

    // Takes the layout over, hashes it by its key (a duplicate key raises
    // platform::rtl::EArgumentException and the layout is not taken), appends it, raises
    // OnEdit with eaInsert and makes it the default when there is none; answers its position.
    int Insert(std::unique_ptr<TListLayout> Item);
    // Frees every layout of the list (not the built-in ones) and the default, as before a
    // fresh load; nothing may refer to them afterwards.
    void Clear();
    // Raises OnEdit with eaUpdate; answers the position.
    int Update(TListLayout *Item);
    // Removes a layout: a new one is freed at once, any other is marked eaRemove. Answers the
    // position of the nearest live layout before it (or of the default layout).
    int Remove(TListLayout *Item);

    bool TryGetValue(int64_t ID, TListLayout *&Item) const;
    TListLayout *GetItemByID(int64_t ID) const;
    // First layout whose UniqueID equals the text exactly (case-sensitive).
    TListLayout *GetItemByUniqueID(const QString &UniqueID) const;

    bool HasChanged() const;
    void RevertChanges();
    // Layouts pending removal are reported again with eaRemove; the others apply.
    void ApplyChanges();
    // Writes tombstones for removed stored layouts (and the rows of linked fills that refer
    // to them), then every changed layout. Raises the database layer's errors.
    void SaveChanges(platform::rtl::TDateTime Changed);
    void RaiseEdit(TListLayout *Item, int Index, TEditAction Action);

    // Measure every layout (built-in ones first) for the screen or for print.
    void MeasurePixel(int32_t TotalSize, int32_t DPI);
    void MeasurePrint(int32_t TotalSize, int32_t DPI);
    // Screen measuring after the page's tree changed size; LinesWidth is the width of the
    // tree column with the row numbers. With SingleUpdate only that layout is measured.
    void Resize(
        const TScaleMeasurement &Scale, int32_t LinesWidth, TListLayout *SingleUpdate = nullptr);

    TListLayout *DefaultLayout() const { return FDefault; }
    TListLayout *ImagesLayout() const { return FImages.get(); }
    TListLayout *ExtrasLayout() const { return FExtras.get(); }
    TListLayout *HeaderLayout() const { return FHeader.get(); }
    TListInfos *ListInfo() const { return FListInfo; }
    const TListLayoutEdit &OnEdit() const { return FOnEdit; }
    void SetOnEdit(TListLayoutEdit Value) { FOnEdit = std::move(Value); }
    TColumnLineList &LinesForPixel() { return FLinesForPixel; }
    TColumnLineList &LinesForPrint() { return FLinesForPrint; }

private:
    void measure(TListColumnCalc Calc, TColumnLineList &Lines, int32_t TotalSize, int32_t DPI);

    TColumnLineList FLinesForPixel { 1 };
    TColumnLineList FLinesForPrint { 1 };
    TListLayout *FDefault = nullptr;
    std::unique_ptr<TListLayout> FImages;
    std::unique_ptr<TListLayout> FExtras;
    std::unique_ptr<TListLayout> FHeader;
    TListInfos *FListInfo;
    QHash<int64_t, TListLayout *> FHash;
    TLayouts FList;
    TListLayoutEdit FOnEdit;
};

} // namespace checklists
