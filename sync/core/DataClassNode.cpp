#include "sync/core/DataClassNode.h"

#include "platform/rtl/Exception.h"

namespace synchronisation {

std::atomic<bool> IgnoreDuplicateGuID { false };

namespace {

[[noreturn]] void raiseNoDataInfo()
{
    throw platform::rtl::Exception(
        QStringLiteral("TDataClassList: provide a TDataInfo to the constructor!"));
}

} // namespace

TDataClassNodeBase::TDataClassNodeBase(TDataInfo *DataInfo)
    : TDataClassBase(DataInfo)
{
    if (!DataInfo)
        raiseNoDataInfo();
}

TDataClassNodeBase::~TDataClassNodeBase()
{
    RemoveFromParent();
    // A row whose parent went first has no parent to take it out of the index: drop its
    // entry here, so that the index never holds a freed row.
    unindex();
    for (TDataClassNodeBase *child : std::as_const(FItems)) {
        if (child->FParent == this)
            child->FParent = nullptr;
    }
    for (TDataClassNodeBase *row : std::as_const(FHash)) {
        if (row->FIndexedAt == this)
            row->FIndexedAt = nullptr;
    }
}

void TDataClassNodeBase::DefineDataInfo(TDataInfoValues &)
{
    raiseNoDataInfo();
}

TDataClassNodeBase *TDataClassNodeBase::GetItemNode(int Index) const
{
    if (Index < 0 || Index >= FItems.size())
        throw platform::rtl::EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    return FItems[Index];
}

TDataClassNodeBase *TDataClassNodeBase::findHashNode(std::int32_t HashAtTypeID) const
{
    if (HashAtTypeID == 0)
        return nullptr;
    for (const TDataClassNodeBase *node = this; node; node = node->FParent) {
        if (node->TypeID() == HashAtTypeID)
            return const_cast<TDataClassNodeBase *>(node);
    }
    return nullptr;
}

QUuid TDataClassNodeBase::hashKey(const TDataClassNodeBase *Item)
{
    const TDataInfo *info = Item->DataInfo();
    return info->HasOverrideGuID() ? info->OverrideGuID() : Item->GetHashGuID();
}

void TDataClassNodeBase::unindex()
{
    if (!FIndexedAt)
        return;
    // The entry under FIndexedKey is this node's own: InsertNode gives a key to a node only
    // while no other node holds it (an ignored duplicate is listed but never indexed), and a
    // node loses its entry only here or when the hash node clears its index, which forgets
    // FIndexedAt as well.
    FIndexedAt->FHash.remove(FIndexedKey);
    FIndexedAt = nullptr;
}

void TDataClassNodeBase::InsertNode(TDataClassNodeBase *Item)
{
    // A node is in FItems exactly while its FParent is this node; asking FParent keeps the
    // insert constant-time for parents of many thousand rows.
    if (!Item || Item->FParent == this)
        return;

    // Decide on the index before anything changes, so that a refused row stays where it was.
    TDataClassNodeBase *hashNode = findHashNode(Item->DataInfo()->HashAtTypeID());
    const QUuid key = hashNode ? hashKey(Item) : QUuid();
    bool index = hashNode && !key.isNull();
    if (index) {
        TDataClassNodeBase *holder = hashNode->FHash.value(key, nullptr);
        if (holder && holder != Item) {
            if (!IgnoreDuplicateGuID.load(std::memory_order_relaxed)) {
                EHashException error(Item->DataInfo()->DataTypeName() + QStringLiteral(": Hash ")
                    + key.toString(QUuid::WithBraces).toUpper()
                    + QStringLiteral(" already contained in ")
                    + QString::number(Item->DataInfo()->HashAtTypeID())
                    + QStringLiteral(" (TypeID)"));
                error.SetInnerException(std::make_exception_ptr(
                    platform::rtl::EArgumentException(QStringLiteral("Duplicates not allowed"))));
                throw error;
            }
            index = false;
        }
    }

    if (Item->FParent && Item->FParent != this)
        Item->FParent->RemoveNode(Item);
    Item->FParent = this;
    if (index) {
        Item->unindex();
        hashNode->FHash.insert(key, Item);
        Item->FIndexedAt = hashNode;
        Item->FIndexedKey = key;
    }
    FItems.append(Item);
}

void TDataClassNodeBase::RemoveNode(TDataClassNodeBase *Item)
{
    if (!Item || Item->FParent != this)
        return;
    // Rows are freed from the last one (ClearItems), so searching from the end finds them at
    // once.
    const qsizetype at = FItems.lastIndexOf(Item);
    if (at < 0)
        return;
    if (Item->FParent == this)
        Item->FParent = nullptr;
    Item->unindex();
    FItems.removeAt(at);
}

void TDataClassNodeBase::RemoveFromParent()
{
    if (FParent)
        FParent->RemoveNode(this);
    FParent = nullptr;
}

void TDataClassNodeBase::ClearItems(bool FreeItems)
{
    for (qsizetype i = FItems.size() - 1; i >= 0; --i) {
        if (i >= FItems.size())
            continue;
        TDataClassNodeBase *child = FItems[i];
        child->ClearItems(FreeItems);
        RemoveNode(child);
        if (FreeItems) {
            try {
                delete child;
            } catch (...) {
            }
        }
    }
    FItems.clear();
    for (TDataClassNodeBase *row : std::as_const(FHash)) {
        if (row->FIndexedAt == this)
            row->FIndexedAt = nullptr;
    }
    FHash.clear();
}

bool TDataClassNodeBase::TryGetNode(
    const TDataInfo *Info, const QUuid &GuID, TDataClassNodeBase *&Item) const
{
    Item = nullptr;
    if (!Info)
        return false;
    const TDataClassNodeBase *hashNode = findHashNode(Info->HashAtTypeID());
    if (!hashNode)
        return false;
    const QUuid key = Info->HasOverrideGuID() ? Info->OverrideGuID() : GuID;
    if (key.isNull())
        return false;
    Item = hashNode->FHash.value(key, nullptr);
    return Item != nullptr;
}

TDataClassNodeBase *TDataClassNodeBase::GetParentNode(std::int32_t TypeIDOne,
    std::int32_t TypeIDTwo, bool IncludeSelf, bool IsGroupID, TAcceptNode Accept) const
{
    const auto find = [&](std::int32_t id) -> TDataClassNodeBase * {
        for (const TDataClassNodeBase *node = IncludeSelf ? this : FParent; node;
             node = node->FParent) {
            const TDataInfo *info = node->DataInfo();
            if ((IsGroupID ? info->GroupID() : info->TypeID()) == id && Accept(node))
                return const_cast<TDataClassNodeBase *>(node);
        }
        return nullptr;
    };
    if (TypeIDOne != 0) {
        if (TDataClassNodeBase *hit = find(TypeIDOne))
            return hit;
    }
    return TypeIDTwo != 0 ? find(TypeIDTwo) : nullptr;
}

TDataClassNodeBase *TDataClassNodeBase::GetFirstChildNode(
    std::int32_t TypeIDOne, std::int32_t TypeIDTwo, bool IncludeSelf, TAcceptNode Accept)
{
    const auto matches = [&](const TDataClassNodeBase *node) {
        const std::int32_t id = node->TypeID();
        return id != 0 && (id == TypeIDOne || id == TypeIDTwo);
    };
    if (IncludeSelf && Accept(this) && matches(this))
        return this;
    for (std::int32_t id : { TypeIDOne, TypeIDTwo }) {
        if (id == 0)
            continue;
        const TDataInfo *info = TDataInfo::Get(id);
        TDataClassNodeBase *hit = nullptr;
        if (info && info->HasOverrideGuID() && TryGetNode(info, info->OverrideGuID(), hit)
            && Accept(hit))
            return hit;
    }
    for (TDataClassNodeBase *child : std::as_const(FItems)) {
        if (matches(child) && Accept(child))
            return child;
    }
    for (TDataClassNodeBase *child : std::as_const(FItems)) {
        if (TDataClassNodeBase *hit = child->GetFirstChildNode(TypeIDOne, TypeIDTwo, false, Accept))
            return hit;
    }
    return nullptr;
}

} // namespace synchronisation
