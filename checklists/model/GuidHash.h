#pragma once

#include <QUuid>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace checklists {

// The per-row data of a list's columns by column GUID, in the order added; owns its items.
// The entry under the empty GUID is the row's own data. Items are option lists, values or
// check states, each with HasChanged or IsChanged, RevertChanges and ApplyChanges.
template <class T> class TGuidHash
{
public:
    using TEntry = std::pair<QUuid, std::unique_ptr<T>>;
    using TEntries = std::vector<TEntry>;

    TGuidHash() = default;
    TGuidHash(const TGuidHash &) = delete;
    TGuidHash &operator=(const TGuidHash &) = delete;

    // The item of the GUID, or none.
    T *Find(const QUuid &ValueID) const
    {
        for (const auto &[id, item] : FValues) {
            if (id == ValueID)
                return item.get();
        }
        return nullptr;
    }
    // With OnlyNull only the item under the empty GUID counts.
    bool HasChanged(bool OnlyNull) const
    {
        if (OnlyNull) {
            const T *item = Find(QUuid());
            return item && changed(*item);
        }
        return std::any_of(FValues.begin(), FValues.end(),
            [](const TEntry &entry) { return changed(*entry.second); });
    }
    void RevertChanges()
    {
        for (const auto &entry : FValues)
            entry.second->RevertChanges();
    }
    void ApplyChanges()
    {
        for (const auto &entry : FValues)
            entry.second->ApplyChanges();
    }
    void Clear() { FValues.clear(); }
    int Count() const { return int(FValues.size()); }
    typename TEntries::const_iterator begin() const { return FValues.begin(); }
    typename TEntries::const_iterator end() const { return FValues.end(); }

protected:
    static bool changed(const T &Item)
    {
        if constexpr (requires { Item.HasChanged(); })
            return Item.HasChanged();
        else
            return Item.IsChanged();
    }
    // Puts the item under the GUID, in the place of one already there; answers it.
    T *put(const QUuid &ValueID, std::unique_ptr<T> Item)
    {
        for (auto &entry : FValues) {
            if (entry.first == ValueID) {
                entry.second = std::move(Item);
                return entry.second.get();
            }
        }
        FValues.emplace_back(ValueID, std::move(Item));
        return FValues.back().second.get();
    }

    TEntries FValues;
};

} // namespace checklists
