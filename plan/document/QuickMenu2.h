// The tree quick-access menu: a column of rows over the plan, each with a caption and a
// shortcut letter, whose groups open columns of their own beside them. Keys, the mouse and
// Enter drive it; the code that uses the control attaches the actions by caption.
#pragma once

#include "plan/shapes/OperationMode.h"
#include "platform/canvas/Graphics.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TZokCad;
class TQuickMenu2ElementBase;
class TQuickMenu2ElementList;

using TQuickMenuCallback = std::function<void(TQuickMenu2ElementBase *Sender)>;
using TQuickMenuCallback2 = std::function<void()>;

// What rows and groups have in common. A new element is not hot, not expanded, invisible,
// without key, actions or mode, and its area is (-1, -1, -1, -1) until laid out.
class TQuickMenu2ElementBase
{
public:
    explicit TQuickMenu2ElementBase(TZokCad *AOwner)
        : FOwner(AOwner)
    {
    }
    virtual ~TQuickMenu2ElementBase() = default;
    TQuickMenu2ElementBase(const TQuickMenu2ElementBase &) = delete;
    TQuickMenu2ElementBase &operator=(const TQuickMenu2ElementBase &) = delete;

    // The row in the colours of its state (visible elements only).
    void Draw(platform::canvas::TCanvas &ACanvas, bool AFocused);
    // The first action that is set, and only that one; else the item's drawing mode.
    void ExecuteAction();
    // The group this element is, or null for an item.
    TQuickMenu2ElementList *AsList();

    QString FText;
    // The row in control pixels; right and bottom lie on the row's last pixel.
    platform::canvas::TRect FArea { -1, -1, -1, -1 };
    bool FHot = false;
    bool FExpanded = false;
    char16_t FKey = 0;
    bool FFilled = false;
    TQuickMenu2ElementList *FParent = nullptr;
    bool FVisible = false;
    TQuickMenuCallback CallBackProc;
    TQuickMenuCallback2 CallBackProc2;
    std::function<void()> CallBackAnonym;
    TOperationMode FOperationMode = omNothing;

protected:
    TZokCad *FOwner;
};

// A group: its own column of elements, which it owns.
class TQuickMenu2ElementList : public TQuickMenu2ElementBase
{
public:
    TQuickMenu2ElementList(TZokCad *AOwner, int ALevel)
        : TQuickMenu2ElementBase(AOwner)
        , FLevel(ALevel)
    {
    }
    ~TQuickMenu2ElementList() override;

    class TQuickMenu2Element *Add(const QString &AText, char16_t AKey);
    TQuickMenu2ElementList *AddGroup(const QString &AText, char16_t AKey);
    int Count() const { return int(FChilds.size()); }
    TQuickMenu2ElementBase *GetItem(int I) const { return FChilds[std::size_t(I)].get(); }
    int Level() const { return FLevel; }

    // The widest of the captions measured (only those at least as long as the longest
    // before them) plus 45.
    int GetWidth(platform::canvas::TCanvas &ACanvas) const;
    int GetHeight() const { return Count() * 20; }
    // Lays the column out at APivot (moved up and, at the right edge, to the left so that it
    // fits) and the columns of its groups beside it.
    void CalculatePositions(platform::canvas::TCanvas &ACanvas, QPoint APivot,
        bool SubMenuDirectionRightward, int XParent);
    // The rows, and the columns of hot or expanded groups.
    void Draw(platform::canvas::TCanvas &ACanvas);
    void Expand(int ItemIndex);
    void SetVisible(bool AValue, bool Recursive);
    void SetHotState(int X, int Y);
    void GetHotNode(TQuickMenu2ElementBase *&AHotElement);
    TQuickMenu2ElementBase *FindByName(const QString &AName);
    TQuickMenu2ElementBase *FindByNameAll(const QString &AName);
    void FindList(const TQuickMenu2ElementBase *AItem, int &AItemIndex,
        TQuickMenu2ElementList *&RNode);
    void HandleClick(int x, int y, bool &AResult);
    // 0: not handled, 1: an item ran, 2: a group opened.
    void HandleKeyDown(std::uint16_t AKey, std::uint8_t &AResult);
    void CollapseAll();

private:
    std::vector<std::unique_ptr<TQuickMenu2ElementBase>> FChilds;
    int FLevel;
};

// An item; its own element list stays empty.
class TQuickMenu2Element : public TQuickMenu2ElementBase
{
public:
    explicit TQuickMenu2Element(TZokCad *AOwner)
        : TQuickMenu2ElementBase(AOwner)
        , Elements(std::make_unique<TQuickMenu2ElementList>(AOwner, 0))
    {
    }
    std::unique_ptr<TQuickMenu2ElementList> Elements;
};

class TQuickMenu2
{
public:
    explicit TQuickMenu2(TZokCad *AOwner);

    // Builds the fixed tree (German captions); the root's items are visible.
    void Initialize();
    // German captions to English when the control's language is not German.
    void Localize();
    void Draw(platform::canvas::TCanvas &ACanvas);
    void HandleClick(int X, int Y, bool &AHandled);
    // Enter, the arrow keys (virtual-key numbers 13, 37-40), else the shortcut letters;
    // AResult 1: hide the menu, 2: draw it again.
    void HandleKeyDown(std::uint16_t AKey, std::uint8_t &AResult);
    // 1 up, 2 down, 3 left, 4 right.
    void MoveFocused(int Direction);
    void getfocusedrect(TQuickMenu2ElementList *AList, platform::canvas::TRect &aRectResult);

    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue) { FVisible = AValue; }
    int MousePosX = 0;
    int MousePosY = 0;
    int PositionX = 0;
    int PositionY = 0;
    TQuickMenu2ElementList &Elements() { return *FElements; }
    TQuickMenu2ElementBase *FocusedNode = nullptr;
    // Whether drawing takes the hot element from the mouse position.
    bool FSETHOTBYMOUSE = true;

private:
    TZokCad *FOwner;
    bool FVisible = false;
    std::unique_ptr<TQuickMenu2ElementList> FElements;
};

} // namespace plan
