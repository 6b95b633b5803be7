/*
 * Shows two versions of a record in columns and lets the user choose a side per field. A line puts
 * its four controls into the view's stack panels; its toggle and its enabled and read-only states
 * decide which edit is usable and which value it reports. The view keeps the local column's width
 * together with FBalance, its share of the room: a resize derives the width from the share, the
 * splitter the share from the width. One memo editor serves all lines, with FMemoLine naming the
 * line it was opened for. Lines have to be freed before the panels that hold their controls.
 */
#include "sync/ui/CompareView.h"

#include "platform/rtl/Exception.h"
#include "platform/widgets/ButtonMemo.h"
#include "sync/ui/ComparePanels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace synchronisation {

namespace {

// The caption column and the memo editor: red 255, green 220, blue 168.
const QColor CaptionColour(255, 220, 168);
constexpr int SplitterMinSize = 40;
constexpr int LineSpacing = 10; // the top margin of every edit, toggle and later caption
// The caption column has no headings of its own, unlike the two record columns, so its first label
// needs a larger top margin.
constexpr int FirstCaptionTop = 44;
constexpr int LineHeight = 21;

QFont fontOfPoints(const QWidget *Widget, int Points, bool Bold)
{
    QFont font = Widget->font();
    font.setPointSize(Points);
    font.setBold(Bold);
    return font;
}

void fill(QWidget *Widget, const QColor &Colour)
{
    QPalette palette = Widget->palette();
    palette.setColor(QPalette::Window, Colour);
    Widget->setPalette(palette);
    // Without this a plain child widget would not paint its Window colour.
    Widget->setAutoFillBackground(true);
}

TCompareStackPanel *column(QWidget *Parent, const QString &Name, bool Flat)
{
    auto *panel = new TCompareStackPanel(Parent);
    panel->setObjectName(Name);
    if (Flat) {
        panel->setFrameShape(QFrame::Box);
        panel->setFrameShadow(QFrame::Plain);
    }
    return panel;
}

QLabel *columnLabel(
    QWidget *Parent, const QString &Name, const QString &Text, int Points, bool Bold)
{
    auto *label = new QLabel(Text, Parent);
    label->setObjectName(Name);
    label->setFont(fontOfPoints(label, Points, Bold));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

// ---- line ----------------------------------------------------------------------------------

TCompareLine::TCompareLine(TCompareView *View, TCompareType DataType, bool Indented, int Height)
    : FView(View)
    , FDataType(DataType)
{
    // The view stores the line only after this constructor, so the count is still the number of
    // the lines before it: the first line gets 0.
    const int index = View->LineCount();
    const bool fixedHeight = DataType == compText || DataType == compDate || DataType == compTime
        || DataType == compNum;
    const int left = Indented ? 20 : 5;
    const auto makeEdit = [&](TCompareStackPanel *Panel, bool Local) {
        std::unique_ptr<TCompareSideEdit> edit;
        // Captures the side and not the edit, because FLocal and FOther are not yet assigned at
        // this point; the edit is looked up on the click. The captured line pointer stays valid
        // since a line cannot be copied and frees its edits itself.
        const auto openMemo
            = [this, Local] { FView->openMemo(this, Local ? FLocal.get() : FOther.get()); };
        edit = TCompareSideEdit::Create(DataType, Panel, openMemo);
        edit->Widget()->setObjectName(
            QStringLiteral("%1Edit%2")
                .arg(Local ? QStringLiteral("Local") : QStringLiteral("Other"))
                .arg(index));
        // Shown first: the panel gives no room to hidden items.
        edit->Widget()->show();
        // One-line kinds ignore Height. A memo, rich text or picture gets the height asked for, or
        // with 0 is added as the panel's fill item.
        if (fixedHeight)
            Panel->AddTop(edit->Widget(), QMargins(left, LineSpacing, 5, 0), LineHeight);
        else if (Height > 0)
            Panel->AddTop(edit->Widget(), QMargins(left, LineSpacing, 5, 0), Height);
        else
            Panel->AddFill(edit->Widget(), QMargins(left, LineSpacing, 5, 5));
        edit->SetBackground(View->palette().color(QPalette::Base));
        return edit;
    };
    FLocal = makeEdit(View->FPanelLocalEdits, true);
    FOther = makeEdit(View->FPanelOtherEdits, false);

    FCap = new QLabel(View->FPanelCaption);
    FCap->setObjectName(QStringLiteral("Caption%1").arg(index));
    FCap->setFont(fontOfPoints(FCap, 8, true));
    FCap->setAlignment(Qt::AlignRight | Qt::AlignTop);
    FCap->show();
    View->FPanelCaption->AddTop(
        FCap, QMargins(5, index == 0 ? FirstCaptionTop : LineSpacing, 5, 0), LineHeight);

    FTgl = new QSlider(Qt::Horizontal, View->FPanelToggleEdits);
    FTgl->setObjectName(QStringLiteral("Toggle%1").arg(index));
    FTgl->setTickPosition(QSlider::NoTicks);
    FTgl->setRange(0, 1);
    FTgl->setPageStep(1);
    // A picture line's toggle stays hidden, yet it holds a position that ToggleAll sets and Value
    // reads.
    FTgl->setVisible(DataType != compPic);
    View->FPanelToggleEdits->AddTop(FTgl, QMargins(0, LineSpacing, 0, 0), LineHeight);
    QObject::connect(FTgl, &QSlider::valueChanged, FTgl, [this] { updateEdits(); });

    // Takes over the view's present state; later changes arrive through changeEvent.
    FEnabled = View->isEnabled();
    updateToggle();
    updateEdits();
}

// The toggle goes first because its valueChanged handler reaches into both edits. The edits free
// their widgets through their own destructors.
TCompareLine::~TCompareLine()
{
    // The controls leave their panels before the line is gone.
    delete FTgl;
    delete FCap;
    FOther.reset();
    FLocal.reset();
    FView = nullptr;
}

QWidget *TCompareLine::LocalEdit() const
{
    return FLocal->Widget();
}

QWidget *TCompareLine::OtherEdit() const
{
    return FOther->Widget();
}

// The old values are read back from the edits and not taken from the arguments: a time of 14:30:45
// reads back as 14:30:00 and would otherwise count as changed at once.
void TCompareLine::Apply(const QVariant &LocalValue, const QVariant &OtherValue)
{
    FLocal->SetValue(LocalValue);
    FOther->SetValue(OtherValue);
    // What the edits hold now, so that a value put in reads back as unchanged.
    FLocalOldValue = FLocal->Value();
    FOtherOldValue = FOther->Value();
}

QVariant TCompareLine::Value() const
{
    // The toggle is not asked here, as its position 1 means neither side on a read-only line.
    // Before the first Apply the result is null.
    if (FReadOnly)
        return FLocalOldValue;
    switch (FTgl->value()) {
    case 0:
        return FLocal->Value();
    case 1:
        return FOther->Value();
    default:
        return QVariant();
    }
}

// Compares values, so a text typed over and then restored counts as unchanged. A rich edit, once
// touched, gives newly written RTF and can count as changed even with the same wording.
bool TCompareLine::LocalChanged() const
{
    return FLocal->Value() != FLocalOldValue;
}

bool TCompareLine::OtherChanged() const
{
    return FOther->Value() != FOtherOldValue;
}

QString TCompareLine::Caption() const
{
    return FCap->text();
}

void TCompareLine::SetCaption(const QString &Text)
{
    FCap->setText(Text);
}

void TCompareLine::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    FTgl->setEnabled(canToggle());
    updateEdits();
}

// FReadOnly is set before the helpers run, since both read it. updateEdits is called even though
// the toggle's signal may already have run it: the signal comes only if the position changes.
void TCompareLine::SetReadOnly(bool Value)
{
    if (FReadOnly == Value)
        return;
    FReadOnly = Value;
    if (FDataType != compPic) {
        FLocal->SetReadOnly(Value);
        FOther->SetReadOnly(Value);
    }
    const QColor background
        = FView->palette().color(Value ? QPalette::ToolTipBase : QPalette::Base);
    FLocal->SetBackground(background);
    FOther->SetBackground(background);
    updateToggle();
    updateEdits();
}

int TCompareLine::TogglePosition() const
{
    return FTgl->value();
}

void TCompareLine::SetTogglePosition(int Position)
{
    FTgl->setValue(Position);
}

// When a line becomes editable again, lowering the maximum from 2 to 1 moves a toggle standing at
// 2 to 1, which selects the other side.
void TCompareLine::updateToggle()
{
    // A read-only line's toggle has three positions: the middle chooses neither side.
    FTgl->setMaximum(FReadOnly ? 2 : 1);
    FTgl->setEnabled(canToggle());
}

// On an editable line just the chosen side is enabled: with the toggle at 1 the local edit is off
// and the other one on. A read-only line keeps both edits enabled, write protection coming from
// SetReadOnly, except for pictures, which are disabled. A disabled line has both off.
void TCompareLine::updateEdits()
{
    const bool usable = FEnabled && (FDataType != compPic || !FReadOnly);
    if (FDataType == compPic || FReadOnly) {
        FLocal->Widget()->setEnabled(usable);
        FOther->Widget()->setEnabled(usable);
        return;
    }
    const bool local = FTgl->value() == 0;
    FLocal->Widget()->setEnabled(local && usable);
    FOther->Widget()->setEnabled(!local && usable);
}

// ---- view ----------------------------------------------------------------------------------

TCompareView::TCompareView(QWidget *Parent, int PixelsPerInch)
    : QWidget(Parent)
    , FPixelsPerInch(PixelsPerInch > 0 ? PixelsPerInch
              : QApplication::primaryScreen()
              ? int(std::lround(QApplication::primaryScreen()->logicalDotsPerInchX()))
              : 96)
{
    // 230 is the sum of the fixed widths and gaps in layoutColumns, 160 + 10 + 10 + 40 + 10; what
    // remains of the view's width belongs to the two record columns. A change there needs the same
    // change here.
    FClientOffset = FPixelsPerInch * 230 / 96;
    // A starting width only: the first resize to a width above zero replaces it by half the room,
    // as FBalance begins at 1.
    FLocalWidth = scaled(200);
    const QColor window = palette().color(QPalette::Base);

    FPanelData = new QWidget(this);
    FPanelData->setObjectName(QStringLiteral("PanelData"));

    FPanelCaption = column(FPanelData, QStringLiteral("PanelCaption"), true);
    fill(FPanelCaption, CaptionColour);

    FPanelLocal = column(FPanelData, QStringLiteral("PanelLocal"), true);
    fill(FPanelLocal, window);
    FLabelLocal = columnLabel(
        FPanelLocal, QStringLiteral("LabelLocal"), QStringLiteral("Lokaler Datensatz"), 8, true);
    FPanelLocal->AddTop(FLabelLocal, QMargins(3, 3, 3, 0), 15);
    FEditsLocal
        = columnLabel(FPanelLocal, QStringLiteral("EditsLocal"), QStringLiteral("..."), 7, false);
    FPanelLocal->AddTop(FEditsLocal, QMargins(3, 0, 3, 0), 14);
    FPanelLocalEdits = column(FPanelLocal, QStringLiteral("PanelLocalEdits"), false);
    FPanelLocal->AddFill(FPanelLocalEdits, QMargins());

    // The callbacks read the view at the time of the call: the current local width, then the room
    // both record columns share. A new width comes back through splitterMoved.
    FSplitter = new TCompareSplitter(
        FPanelData, scaled(SplitterMinSize), [this] { return FLocalWidth; },
        [this] { return FPanelData->width() - FClientOffset; },
        [this](int Width) { splitterMoved(Width); });
    FSplitter->setObjectName(QStringLiteral("Splitter"));

    FPanelToggle = column(FPanelData, QStringLiteral("PanelToggle"), false);
    fill(FPanelToggle, window);
    FToggleAll = new QWidget(FPanelToggle);
    FToggleAll->setObjectName(QStringLiteral("ToggleAll"));
    auto *toggleRow = new QHBoxLayout(FToggleAll);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(0);
    FToggleAllLocal = new QToolButton(FToggleAll);
    FToggleAllLocal->setObjectName(QStringLiteral("ToggleAllLocal"));
    FToggleAllLocal->setArrowType(Qt::LeftArrow);
    FToggleAllOther = new QToolButton(FToggleAll);
    FToggleAllOther->setObjectName(QStringLiteral("ToggleAllOther"));
    FToggleAllOther->setArrowType(Qt::RightArrow);
    for (QToolButton *button : { FToggleAllLocal, FToggleAllOther }) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        toggleRow->addWidget(button);
    }
    connect(FToggleAllLocal, &QToolButton::clicked, this, [this] { ToggleAll(compAllLocal); });
    connect(FToggleAllOther, &QToolButton::clicked, this, [this] { ToggleAll(compAllOther); });
    FPanelToggle->AddTop(FToggleAll, QMargins(), 20);
    FPanelToggleEdits = column(FPanelToggle, QStringLiteral("PanelToggleEdits"), false);
    FPanelToggle->AddFill(FPanelToggleEdits, QMargins(0, 10, 0, 0));

    FPanelOther = column(FPanelData, QStringLiteral("PanelOther"), true);
    fill(FPanelOther, window);
    FLabelOther = columnLabel(
        FPanelOther, QStringLiteral("LabelOther"), QStringLiteral("Externer Datensatz"), 8, true);
    FPanelOther->AddTop(FLabelOther, QMargins(3, 3, 3, 0), 15);
    FEditsOther
        = columnLabel(FPanelOther, QStringLiteral("EditsOther"), QStringLiteral("..."), 7, false);
    FPanelOther->AddTop(FEditsOther, QMargins(3, 0, 3, 0), 14);
    FPanelOtherEdits = column(FPanelOther, QStringLiteral("PanelOtherEdits"), false);
    FPanelOther->AddFill(FPanelOtherEdits, QMargins());

    // A sibling of FPanelData covering the same area; openMemo and closeMemo show one and hide the
    // other.
    FPanelMemo = new QFrame(this);
    FPanelMemo->setObjectName(QStringLiteral("PanelMemo"));
    FPanelMemo->setFrameShape(QFrame::Box);
    fill(FPanelMemo, CaptionColour);
    auto *memoColumn = new QVBoxLayout(FPanelMemo);
    memoColumn->setContentsMargins(5, 5, 5, 1);
    memoColumn->setSpacing(0);
    FMemo = new platform::widgets::TcxButtonMemo(FPanelMemo);
    FMemo->setObjectName(QStringLiteral("Memo"));
    FMemo->ClearButtons();
    FMemo->Memo()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoColumn->addWidget(FMemo, 1);
    auto *memoBar = new QWidget(FPanelMemo);
    memoBar->setFixedHeight(35);
    auto *memoButtons = new QHBoxLayout(memoBar);
    memoButtons->setContentsMargins(4, 4, 4, 4);
    memoButtons->addStretch(1);
    FMemoSve = new QPushButton(QStringLiteral("Übernehmen"), memoBar);
    FMemoSve->setObjectName(QStringLiteral("MemoSve"));
    FMemoSve->setFixedWidth(130);
    FMemoAbr = new QPushButton(QStringLiteral("Abbrechen"), memoBar);
    FMemoAbr->setObjectName(QStringLiteral("MemoAbr"));
    FMemoAbr->setFixedWidth(126);
    memoButtons->addWidget(FMemoSve);
    memoButtons->addWidget(FMemoAbr);
    memoColumn->addWidget(memoBar);
    FPanelMemo->hide();
    connect(FMemoSve, &QPushButton::clicked, this, [this] { closeMemo(true); });
    connect(FMemoAbr, &QPushButton::clicked, this, [this] { closeMemo(false); });
    connect(FMemo, &platform::widgets::TcxButtonMemo::Changed, this, [this] {
        // A one-line field's memo keeps to the field's length.
        if (FMemoLine && FMemoLine->DataType() == compText
            && FMemo->Text().size() > CompareTextMaxLength) {
            // Cuts at the end: of 260 characters the first 255 stay, even if the extra ones were
            // inserted further up. Should SetText report a change again, the length test fails and
            // the handler stops there.
            FMemo->SetText(FMemo->Text().left(CompareTextMaxLength));
            FMemo->Memo()->moveCursor(QTextCursor::End);
        }
    });
    layoutColumns();
}

TCompareView::~TCompareView()
{
    // The panels are deleted later, by the QWidget destructor, so the lines can still free their
    // controls. A memo still open is closed here, which calls the memo handler once more; it must
    // still be callable then.
    ClearLines();
}

// Multiplies before dividing to keep precision, and drops the fraction: 10 gives 12 at 120 pixels
// per inch, and 200 gives 300 at 144.
int TCompareView::scaled(int Pixels) const
{
    return Pixels * FPixelsPerInch / 96;
}

// The returned pointer stays valid while more lines are added, because the vector holds pointers
// and not the lines themselves. It ends with ClearLines or the view.
TCompareLine *TCompareView::AddLine(
    const QString &Caption, TCompareType DataType, bool Indented, int Height)
{
    auto line = std::make_unique<TCompareLine>(this, DataType, Indented, Height);
    line->SetCaption(Caption);
    FLines.push_back(std::move(line));
    return FLines.back().get();
}

TCompareLine *TCompareView::AddText(const QString &Caption, bool Indented)
{
    return AddLine(Caption, compText, Indented, 0);
}

TCompareLine *TCompareView::AddDate(const QString &Caption, bool Indented)
{
    return AddLine(Caption, compDate, Indented, 0);
}

TCompareLine *TCompareView::AddTime(const QString &Caption, bool Indented)
{
    return AddLine(Caption, compTime, Indented, 0);
}

TCompareLine *TCompareView::AddNum(const QString &Caption, bool Indented)
{
    return AddLine(Caption, compNum, Indented, 0);
}

TCompareLine *TCompareView::AddMemo(const QString &Caption, bool Indented, int Height)
{
    return AddLine(Caption, compMemo, Indented, Height);
}

TCompareLine *TCompareView::AddRich(const QString &Caption, bool Indented, int Height)
{
    return AddLine(Caption, compRich, Indented, Height);
}

TCompareLine *TCompareView::AddPic(const QString &Caption, bool Indented, int Height)
{
    return AddLine(Caption, compPic, Indented, Height);
}

TCompareLine *TCompareView::GetLine(int Index) const
{
    if (Index < 0 || Index >= LineCount())
        throw platform::rtl::EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    return FLines[size_t(Index)].get();
}

void TCompareView::ClearLines()
{
    // Closed without applying, and before the lines go, since FMemoLine points to one of them.
    if (IsMemoOpen())
        closeMemo(false);
    FMemoLine = nullptr;
    while (!FLines.empty())
        FLines.pop_back();
}

// Picture and read-only lines are skipped. An edited value on the chosen side gives compMixed,
// because the result is then neither record as it was put in; edits on the side not chosen do not
// count. Toggles at 0, 0 and 1 give compMixed, untouched lines at 0 and 0 compAllLocal. If all
// lines are skipped, both counts stay 0 and the result is compAllOther.
TCompareSide TCompareView::SelectedSides() const
{
    if (FLines.empty())
        return compMixed;
    int local = 0;
    int other = 0;
    for (const auto &line : FLines) {
        if (line->DataType() == compPic || line->IsReadOnly())
            continue;
        if (line->TogglePosition() == 0) {
            if (line->LocalChanged())
                return compMixed;
            ++local;
        } else if (line->TogglePosition() == 1) {
            if (line->OtherChanged())
                return compMixed;
            ++other;
        }
    }
    if (local > 0 && other > 0)
        return compMixed;
    return local > 0 ? compAllLocal : compAllOther;
}

void TCompareView::ToggleAll(TCompareSide Side)
{
    if (Side == compMixed)
        return;
    for (const auto &line : FLines)
        line->SetTogglePosition(Side == compAllOther || line->IsReadOnly() ? 1 : 0);
}

// A share of 1 means equal halves: a width of 1030 at 96 pixels per inch leaves 800, so 400 for
// the local column. While the view is not visible just the share is set, and the next resize
// applies it.
void TCompareView::BalanceSizes()
{
    FBalance = 1;
    if (isVisible() && width() > 0)
        setLocalWidth(int(std::floor((width() - FClientOffset) * 0.5)));
}

bool TCompareView::IsMemoOpen() const
{
    // isVisible would also be false while the view itself is not shown; isHidden looks at the
    // panel's own state.
    return !FPanelMemo->isHidden();
}

QWidget *TCompareView::LocalColumn() const
{
    return FPanelLocal;
}

QToolButton *TCompareView::ToggleAllButton(int Column) const
{
    return Column == 0 ? FToggleAllLocal : FToggleAllOther;
}

void TCompareView::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    FPanelData->setGeometry(rect());
    FPanelMemo->setGeometry(rect());
    // Keeps the proportion chosen with the splitter: with FBalance 1.5 and a width of 1030 the
    // local column gets 600 of the 800 pixels and the other 200. A view narrower than
    // FClientOffset gives a negative product, hence the lower bound of 0.
    if (FBalance != 0 && width() > 0)
        FLocalWidth = std::max(0, int(std::floor((width() - FClientOffset) * 0.5 * FBalance)));
    layoutColumns();
}

void TCompareView::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange) {
        for (const auto &line : FLines)
            line->SetEnabled(isEnabled());
    }
}

void TCompareView::layoutColumns()
{
    const int height = FPanelData->height();
    int x = 0;
    FPanelCaption->setGeometry(x, 0, scaled(160), height);
    x += scaled(160) + scaled(10);
    FPanelLocal->setGeometry(x, 0, FLocalWidth, height);
    x += FLocalWidth;
    FSplitter->setGeometry(x, 0, scaled(10), height);
    x += scaled(10);
    FPanelToggle->setGeometry(x, 0, scaled(40), height);
    x += scaled(40) + scaled(10);
    // The other record takes what is left, which is nothing once the columns before it fill the
    // width.
    FPanelOther->setGeometry(x, 0, std::max(0, FPanelData->width() - x), height);
}

// Leaves FBalance alone, unlike splitterMoved.
void TCompareView::setLocalWidth(int Width)
{
    FLocalWidth = std::max(0, Width);
    layoutColumns();
}

// Turns the new width into a share of half the room: 300 of a half of 400 gives 0.75. The share is
// left as it is while the view is not visible, and for a half of 0, which cannot be divided by.
void TCompareView::splitterMoved(int LocalWidth)
{
    FLocalWidth = LocalWidth;
    if (isVisible()) {
        const double half = (width() - FClientOffset) * 0.5;
        if (half != 0)
            FBalance = LocalWidth / half;
    }
    layoutColumns();
}

void TCompareView::openMemo(TCompareLine *Line, const TCompareSideEdit *Edit)
{
    // Set before the text, because the Changed handler looks at this line's type to decide whether
    // the length limit applies.
    FMemoLine = Line;
    FMemoSve->setEnabled(!Line->IsReadOnly());
    FMemo->SetWantReturns(Line->DataType() == compMemo);
    FMemo->SetReadOnly(Line->IsReadOnly());
    FMemo->SetText(
        Line->DataType() == compText ? Edit->Text().left(CompareTextMaxLength) : Edit->Text());
    // The handler runs with the text already in place but the panel still hidden, so IsMemoOpen
    // gives false during the call.
    if (FMemoEvent)
        FMemoEvent(this, true);
    FPanelMemo->show();
    FPanelMemo->raise();
    FPanelData->hide();
    // Comes last, since hiding the data panel can itself move the focus away from the edit that
    // was clicked.
    FMemo->Memo()->setFocus();
}

// The text goes to the side the toggle chooses, which on an editable line is the enabled one.
// Read-only lines do not get here with Apply set, as openMemo disables the FMemoSve button for
// them.
void TCompareView::closeMemo(bool Apply)
{
    if (Apply && FMemoLine) {
        TCompareSideEdit *side
            = FMemoLine->TogglePosition() == 0 ? FMemoLine->FLocal.get() : FMemoLine->FOther.get();
        // The old values are not touched, so a text that differs from the one put in makes the
        // line count as changed.
        side->SetValue(FMemo->Text());
    }
    // Cleared before the handler runs; the panel is still shown at that time, so IsMemoOpen gives
    // true during the call.
    FMemoLine = nullptr;
    if (FMemoEvent)
        FMemoEvent(this, false);
    FPanelData->show();
    FPanelMemo->hide();
}

} // namespace synchronisation
