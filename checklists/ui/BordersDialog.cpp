#include "checklists/ui/BordersDialog.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/ui/EditorDialogTexts.h"
#include "checklists/ui/UnitEdit.h"
#include "platform/richtext/BorderPainter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

namespace checklists {

using namespace platform::richtext;

const unsigned TBordersDialog::Palette[50] = {
    0x000000,
    0x3D3D3D,
    0x6D6D6D,
    0x999999,
    0x9E9E9E,
    0xB2B2B2,
    0xCCCCCC,
    0xCECECE,
    0xE5E5E5,
    0xFFFFFF, //
    0x504429,
    0x736954,
    0x968F7F,
    0xB9B4A9,
    0xDCDAD4, //
    0x1F507D,
    0x4C7397,
    0x7996B1,
    0xA5B9CB,
    0xD2DCE5, //
    0x4F82BD,
    0x729BCA,
    0x95B4D7,
    0xB9CDE5,
    0xDCE6F2, //
    0x4BACC7,
    0x6FBDD2,
    0x93CDDD,
    0xB7DEE9,
    0xDBEEF4, //
    0x8164A2,
    0x9A83B5,
    0xB3A2C7,
    0xCDC1DA,
    0xE6E0EC, //
    0x67863C,
    0x859E63,
    0xA4B68A,
    0xC2CFB1,
    0xE1E7D8, //
    0xF79647,
    0xF9AB6C,
    0xFAC091,
    0xFCD5B5,
    0xFDEADA, //
    0xC0514D,
    0xCD7471,
    0xD99794,
    0xE6B9B8,
    0xF2DCDB,
};

namespace {

constexpr int ArrowRadius = 8;
constexpr int ArrowMargin = 20;
constexpr int TypeMixedIndex = 7;
constexpr int WidthPlusIndex = 10;
constexpr int WidthMixedIndex = 11;

const BorderTarget MenuTargets[] = { BorderTarget::Selection, BorderTarget::Paragraph,
    BorderTarget::Table, BorderTarget::Cell, BorderTarget::Column, BorderTarget::Row,
    BorderTarget::RowFirst, BorderTarget::RowLast, BorderTarget::RowOdd, BorderTarget::RowEven };
const EditorDialogTextId MenuTexts[] = { EditorDialogTextId::TargetSelection,
    EditorDialogTextId::TargetParagraph, EditorDialogTextId::TargetTable,
    EditorDialogTextId::TargetCell, EditorDialogTextId::TargetColumn, EditorDialogTextId::TargetRow,
    EditorDialogTextId::TargetFirstRow, EditorDialogTextId::TargetLastRow,
    EditorDialogTextId::TargetOddRows, EditorDialogTextId::TargetEvenRows };

QColor toColor(unsigned rgb)
{
    return QColor(QRgb(0xFF000000u | rgb));
}

unsigned fromColor(const QColor &color)
{
    return color.rgb() & 0xFFFFFF;
}

// Index into the attribute arrays and the inner-line bit for an edge bit.
struct EdgeSlot
{
    bool inner;
    int index;
    int onBit;
};

EdgeSlot slot(int edge)
{
    switch (edge) {
    case TBordersDialog::eLeft:
        return { false, int(Side::Left), bfLeft };
    case TBordersDialog::eTop:
        return { false, int(Side::Top), bfTop };
    case TBordersDialog::eRight:
        return { false, int(Side::Right), bfRight };
    case TBordersDialog::eBottom:
        return { false, int(Side::Bottom), bfBottom };
    case TBordersDialog::eInnerV:
        return { true, int(Side::Left), ifVertical };
    default:
        return { true, int(Side::Top), ifHorizontal };
    }
}

const int EdgeOrder[] = { TBordersDialog::eLeft, TBordersDialog::eTop, TBordersDialog::eRight,
    TBordersDialog::eBottom, TBordersDialog::eInnerV, TBordersDialog::eInnerH };

void hideRow(QComboBox *box, int row, bool hidden = true)
{
    if (auto *view = qobject_cast<QListView *>(box->view()))
        view->setRowHidden(row, hidden);
}

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(28, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(pixmap.rect().adjusted(0, 0, -1, -1), QColor(Qt::black));
    p.fillRect(pixmap.rect().adjusted(1, 1, -2, -2), color);
    return QIcon(pixmap);
}

} // namespace

// The edge picker: arrows at the ends of every edge and a preview of the borders.
class EdgePicker : public QWidget
{
public:
    explicit EdgePicker(TBordersDialog *dialog)
        : QWidget(dialog)
        , FDialog(dialog)
    {
        setObjectName(QStringLiteral("PaintBox1"));
        setFixedSize(183, 183);
        setMouseTracking(true);
    }

    // The edge a point hits, 0 for none.
    int hitTest(const QPoint &p) const
    {
        const int m = ArrowMargin, r = ArrowRadius, w = width(), h = height();
        if (p.x() < m || p.x() > w - m - 1) {
            if (qAbs(p.y() - m) <= r)
                return TBordersDialog::eTop;
            if (qAbs(p.y() - (h - m - 1)) <= r)
                return TBordersDialog::eBottom;
            if (qAbs(p.y() - (h - 1) / 2) <= r)
                return TBordersDialog::eInnerH;
        }
        if (p.y() < m || p.y() > h - m - 1) {
            if (qAbs(p.x() - m) <= r)
                return TBordersDialog::eLeft;
            if (qAbs(p.x() - (w - m - 1)) <= r)
                return TBordersDialog::eRight;
            if (qAbs(p.x() - (w - 1) / 2) <= r)
                return TBordersDialog::eInnerV;
        }
        return 0;
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int hit = hitTest(event->position().toPoint());
        if (hit != FHover) {
            FHover = hit;
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        FHover = 0;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (const int hit = hitTest(event->position().toPoint()))
            FDialog->edgeClicked(hit);
    }

private:
    void arrow(QPainter &p, QPointF tip, qreal dx, qreal dy, int edge);

    TBordersDialog *FDialog;
    int FHover = 0;
};

void EdgePicker::arrow(QPainter &p, QPointF tip, qreal dx, qreal dy, int edge)
{
    const int r = ArrowRadius;
    // a triangle pointing along (dx, dy) with its tip at the edge line
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip.x() - dx * r - dy * r, tip.y() - dy * r - dx * r);
    path.lineTo(tip.x() - dx * r + dy * r, tip.y() - dy * r + dx * r);
    path.closeSubpath();
    const bool selected = FDialog->FSelected & edge;
    p.setPen(selected ? QColor(Qt::blue) : FHover == edge ? QColor(Qt::black) : QColor(Qt::gray));
    p.setBrush(selected ? QBrush(Qt::blue) : QBrush(Qt::NoBrush));
    p.drawPath(path);
}

void EdgePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int m = ArrowMargin, r = ArrowRadius, w = width(), h = height();
    p.fillRect(rect(), Qt::white);

    // preview: background and the borders switched on
    const bool borders = FDialog->FApplyBorders->isChecked();
    const bool background = FDialog->FApplyBackground->isChecked();
    const BorderAttributes &outer = borders ? FDialog->FOuter : FDialog->FOuterOrig;
    const BorderAttributes &inner = borders ? FDialog->FInner : FDialog->FInnerOrig;
    const BorderAttributes &shade = background ? FDialog->FOuter : FDialog->FOuterOrig;
    const QRect box(m, m, w - 2 * m, h - 2 * m);
    if (shade.Background && shade.Background->isValid())
        p.fillRect(box, mixShading(*shade.Background, shade.ShadingValue.value_or(100)));
    else
        p.fillRect(box, palette().color(QPalette::Base));
    const qreal scale = logicalDpiX() / 1440.0;
    const auto edgeLine = [&](const BorderAttributes &a, int index, int onBit, QLineF line) {
        if (!(a.Flags.value_or(0) & onBit))
            return;
        const int type = a.Type[index].value_or(btSingle);
        if (type < 0 || type == btNone)
            return;
        drawBorderLine(&p, line.p1(), line.p2(), qMax<qreal>(1, a.Width[index].value_or(0) * scale),
            type, a.Color[index].value_or(Qt::black));
    };
    edgeLine(outer, int(Side::Left), bfLeft, QLineF(m, m, m, h - m));
    edgeLine(outer, int(Side::Top), bfTop, QLineF(m, m, w - m, m));
    edgeLine(outer, int(Side::Right), bfRight, QLineF(w - m, m, w - m, h - m));
    edgeLine(outer, int(Side::Bottom), bfBottom, QLineF(m, h - m, w - m, h - m));
    if (FDialog->FHasInner) {
        edgeLine(inner, int(Side::Left), ifVertical, QLineF(w / 2.0, m, w / 2.0, h - m));
        edgeLine(inner, int(Side::Top), ifHorizontal, QLineF(m, h / 2.0, w - m, h / 2.0));
    }

    // guides and arrows
    QPen guide(QColor(Qt::lightGray), 1, Qt::DotLine);
    const auto horizontal = [&](int y, int edge) {
        p.setPen(guide);
        p.drawLine(r, y, w - 1 - r, y);
        arrow(p, QPointF(m - 2, y), 1, 0, edge);
        arrow(p, QPointF(w - m + 1, y), -1, 0, edge);
    };
    const auto vertical = [&](int x, int edge) {
        p.setPen(guide);
        p.drawLine(x, r, x, h - 1 - r);
        arrow(p, QPointF(x, m - 2), 0, 1, edge);
        arrow(p, QPointF(x, h - m + 1), 0, -1, edge);
    };
    horizontal(m, TBordersDialog::eTop);
    if (FDialog->FHasInnerH)
        horizontal((h - 1) / 2, TBordersDialog::eInnerH);
    horizontal(h - m - 1, TBordersDialog::eBottom);
    vertical(m, TBordersDialog::eLeft);
    if (FDialog->FHasInnerV)
        vertical((w - 1) / 2, TBordersDialog::eInnerV);
    vertical(w - m - 1, TBordersDialog::eRight);
}

TBordersDialog::TBordersDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BordersDialog"));
    FPickColor = [this](const QColor &start) { return QColorDialog::getColor(start, this); };
    auto *main = new QVBoxLayout(this);

    auto *head = new QHBoxLayout;
    FApplyTo = new QLabel(this);
    FApplyTo->setObjectName(QStringLiteral("ApplyTo"));
    FTargetButton = new QToolButton(this);
    FTargetButton->setObjectName(QStringLiteral("ApplyWhere"));
    FTargetButton->setText(QStringLiteral("…"));
    FTargetButton->setPopupMode(QToolButton::InstantPopup);
    FApplyWhereMenue = new QMenu(FTargetButton);
    FApplyWhereMenue->setObjectName(QStringLiteral("ApplyWhereMenue"));
    for (int i = 0; i < 10; ++i) {
        if (i == 3 || i == 6 || i == 8)
            FApplyWhereMenue->addSeparator();
        QAction *action = FApplyWhereMenue->addAction(QString());
        action->setCheckable(true);
        action->setData(int(MenuTargets[i]));
        connect(action, &QAction::triggered, this, [this, i] { setTarget(MenuTargets[i]); });
    }
    FTargetButton->setMenu(FApplyWhereMenue);
    head->addWidget(FApplyTo, 1);
    const struct
    {
        const char *name;
        Qt::ArrowType arrow;
        MoveKind kind;
    } moves[] = { { "ButtonColPrev", Qt::LeftArrow, MoveColumnLeft },
        { "ButtonColNext", Qt::RightArrow, MoveColumnRight },
        { "ButtonRowPrev", Qt::UpArrow, MoveRowUp },
        { "ButtonRowNext", Qt::DownArrow, MoveRowDown } };
    for (const auto &m : moves) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(m.name));
        button->setArrowType(m.arrow);
        button->hide();
        const MoveKind kind = m.kind;
        connect(button, &QToolButton::clicked, this, [this, kind] { OnWhereMoveClick(kind); });
        FMoveButtons[int(kind)] = button;
        head->addWidget(button);
    }
    head->addWidget(FTargetButton);
    main->addLayout(head);

    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    FPicker = new EdgePicker(this);
    left->addWidget(FPicker);
    auto *selectButtons = new QHBoxLayout;
    FSelectNone = new QPushButton(QStringLiteral("∅"), this);
    FSelectNone->setObjectName(QStringLiteral("SelectNone"));
    FSelectOuter = new QPushButton(QStringLiteral("□"), this);
    FSelectOuter->setObjectName(QStringLiteral("SelectOuter"));
    FSelectInner = new QPushButton(QStringLiteral("┼"), this);
    FSelectInner->setObjectName(QStringLiteral("SelectInner"));
    for (QPushButton *b : { FSelectNone, FSelectOuter, FSelectInner })
        selectButtons->addWidget(b);
    left->addLayout(selectButtons);
    left->addStretch();
    body->addLayout(left);
    connect(FSelectNone, &QPushButton::clicked, this, [this] { setSelectedEdges(0); });
    connect(FSelectOuter, &QPushButton::clicked, this, [this] {
        setSelectedEdges(FSelected & eLeft ? FSelected & ~(eLeft | eTop | eRight | eBottom)
                                           : FSelected | eLeft | eTop | eRight | eBottom);
    });
    connect(FSelectInner, &QPushButton::clicked, this, [this] {
        int inner = (FHasInnerV ? eInnerV : 0) | (FHasInnerH ? eInnerH : 0);
        setSelectedEdges(
            FSelected & eInnerH ? FSelected & ~(eInnerV | eInnerH) : FSelected | inner);
    });

    auto *right = new QVBoxLayout;
    FApplyBorders = new QCheckBox(this);
    FApplyBorders->setObjectName(QStringLiteral("ApplyBorders"));
    right->addWidget(FApplyBorders);
    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("Pages"));
    FInfo = new QLabel(FPages);
    FInfo->setObjectName(QStringLiteral("InfoPage"));
    FInfo->setWordWrap(true);
    FInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    FPages->addWidget(FInfo);
    auto *values = new QWidget(FPages);
    values->setObjectName(QStringLiteral("ValuesPage"));
    auto *form = new QFormLayout(values);
    for (QLabel *&label : FLabels)
        label = new QLabel(this);
    FBorderType = new QComboBox(values);
    FBorderType->setObjectName(QStringLiteral("BorderType"));
    const char *types[] = { "1=NONE", "0=SINGLE", "2=DOUBLEW", "3=SHADOW", "4=DOUBLE", "5=DOTTED",
        "6=DASHED", "?" };
    for (int i = 0; i < 8; ++i) {
        QPixmap sample(60, 12);
        sample.fill(Qt::transparent);
        if (i > 0 && i < 7) {
            QPainter p(&sample);
            const int type = i == 1 ? 0 : i;
            drawBorderLine(&p, QPointF(0, 6), QPointF(60, 6), 3, type, Qt::black);
        }
        FBorderType->addItem(QIcon(sample), QLatin1String(types[i]));
    }
    hideRow(FBorderType, TypeMixedIndex);
    auto *widthRow = new QHBoxLayout;
    FWidthCombo = new QComboBox(values);
    FWidthCombo->setObjectName(QStringLiteral("WidthCombo"));
    for (int i = 0; i < 12; ++i) {
        QPixmap bar(60, 12);
        bar.fill(Qt::transparent);
        if (i < 10) {
            QPainter p(&bar);
            const int px = qMax(1, qRound(i * 20 * 96 / 1440.0));
            p.fillRect(0, 6 - px / 2, 60, px, Qt::black);
        }
        FWidthCombo->addItem(QIcon(bar),
            i == WidthPlusIndex        ? QStringLiteral("+")
                : i == WidthMixedIndex ? QStringLiteral("?")
                                       : QString());
    }
    hideRow(FWidthCombo, WidthPlusIndex);
    hideRow(FWidthCombo, WidthMixedIndex);
    FBorderWidth = new UnitEdit(values);
    FBorderWidth->setObjectName(QStringLiteral("BorderWidth"));
    FBorderWidth->setUnit(UnitEdit::Pt);
    FBorderWidth->setMinimum(0);
    FBorderWidth->unitBox()->setEnabled(false);
    widthRow->addWidget(FWidthCombo);
    widthRow->addWidget(FBorderWidth);
    FBorderColorBox = new QComboBox(values);
    FBorderColorBox->setObjectName(QStringLiteral("BorderColor"));
    FSpacing = new QSpinBox(values);
    FSpacing->setObjectName(QStringLiteral("Spacing"));
    FSpacing->setRange(0, 1440);
    form->addRow(FLabels[0], FBorderType);
    form->addRow(FLabels[1], widthRow);
    form->addRow(FLabels[2], FBorderColorBox);
    form->addRow(FLabels[3], FSpacing);
    FValuesNote = new QLabel(values);
    FValuesNote->setWordWrap(true);
    form->addRow(FValuesNote);
    FPages->addWidget(values);
    right->addWidget(FPages);

    FApplyBackground = new QCheckBox(this);
    FApplyBackground->setObjectName(QStringLiteral("ApplyBackground"));
    right->addWidget(FApplyBackground);
    auto *shading = new QFormLayout;
    FShadingColorBox = new QComboBox(this);
    FShadingColorBox->setObjectName(QStringLiteral("ShadingColor"));
    FShadingValue = new QSpinBox(this);
    FShadingValue->setObjectName(QStringLiteral("ShadingValue"));
    FShadingValue->setRange(-1, 100);
    FShadingValue->setSpecialValueText(QStringLiteral(" ")); // -1: undefined
    FShadingValue->setSuffix(QStringLiteral(" %"));
    shading->addRow(FLabels[4], FShadingColorBox);
    shading->addRow(FLabels[5], FShadingValue);
    right->addLayout(shading);
    body->addLayout(right, 1);
    main->addLayout(body);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    FButtonOk = new QPushButton(this);
    FButtonOk->setObjectName(QStringLiteral("ButtonOK"));
    FButtonOk->setDefault(true);
    FButtonCancel = new QPushButton(this);
    FButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    FButtonApply = new QPushButton(this);
    FButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    buttons->addWidget(FButtonOk);
    buttons->addWidget(FButtonCancel);
    buttons->addWidget(FButtonApply);
    main->addLayout(buttons);

    connect(FBorderType, &QComboBox::activated, this, &TBordersDialog::BorderTypeChange);
    connect(FWidthCombo, &QComboBox::activated, this, &TBordersDialog::WidthComboChange);
    connect(FBorderWidth, &UnitEdit::valueChanged, this, [this] { BorderWidthChange(true); });
    connect(
        FBorderColorBox, &QComboBox::activated, this, [this] { ChangeColorItem(FBorderColorBox); });
    connect(FShadingColorBox, &QComboBox::activated, this,
        [this] { ChangeColorItem(FShadingColorBox); });
    connect(FShadingValue, &QSpinBox::valueChanged, this, &TBordersDialog::ShadingValueChange);
    connect(FSpacing, &QSpinBox::valueChanged, this, [this] {
        if (!FBlockEvents)
            FApplyBorders->setChecked(true);
    });
    connect(FApplyBorders, &QCheckBox::toggled, this, &TBordersDialog::ApplyModeChange);
    connect(FApplyBackground, &QCheckBox::toggled, this, &TBordersDialog::ApplyModeChange);
    LoadFormLayout(this);
    connect(FButtonApply, &QPushButton::clicked, this, &TBordersDialog::ButtonApplyClick);
    connect(FButtonOk, &QPushButton::clicked, this, [this] {
        ButtonApplyClick();
        accept();
    });
    connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TBordersDialog::setTexts(int code)
{
    using Id = EditorDialogTextId;
    const auto t = [code](Id id) { return EditorDialogText(id, code); };
    setWindowTitle(t(Id::BordersCaption));
    FButtonCancel->setText(t(Id::Cancel));
    FButtonOk->setText(t(Id::Ok));
    FButtonApply->setText(t(Id::Apply));
    FApplyBorders->setText(t(Id::BordersSection));
    FApplyBackground->setText(t(Id::BordersBackground));
    FInfo->setText(t(Id::BordersInfo) + QLatin1Char('\n') + QStringLiteral("▷ ")
        + t(Id::BordersNotSelected) + QLatin1Char('\n') + QStringLiteral("▶ ")
        + t(Id::BordersSelected));
    FValuesNote->setText(t(Id::BordersValuesNote));
    FSelectNone->setToolTip(t(Id::BordersSelectNoneHint));
    const Id labels[6] = { Id::BordersLineType, Id::BordersLineWidth, Id::BordersLineColor,
        Id::BordersSpacing, Id::BordersColor, Id::BordersShading };
    for (int i = 0; i < 6; ++i)
        FLabels[i]->setText(t(labels[i]));
    const QList<QAction *> actions = FApplyWhereMenue->actions();
    int n = 0;
    for (QAction *action : actions) {
        if (!action->isSeparator())
            action->setText(t(MenuTexts[n++]));
    }
    FBorderType->setItemText(0, t(Id::BordersNone));
}

void TBordersDialog::buildColorList()
{
    FColorList = { MixedColor, 0, NoColor, NoColor };
    for (unsigned c : Palette)
        FColorList << c;
    FColorList << NoColor;
    // the colours the document uses, in the order they first appear
    QSet<unsigned> seen;
    if (FEdit) {
        for (const QTextFormat &f : FEdit->document()->allFormats()) {
            QList<QColor> colors;
            for (int side = 0; side < 4; ++side) {
                if (f.hasProperty(Prop::BorderColorBase + side))
                    colors << f.colorProperty(Prop::BorderColorBase + side);
            }
            colors << shadingColor(f);
            for (const QColor &c : colors) {
                if (c.isValid() && !seen.contains(fromColor(c))) {
                    seen.insert(fromColor(c));
                    FColorList << fromColor(c);
                }
            }
        }
    }
    const QString none = EditorDialogText(EditorDialogTextId::BordersNone, FActiveLanguageCode);
    const QString custom = EditorDialogText(EditorDialogTextId::BordersCustom, FActiveLanguageCode);
    for (QComboBox *box : { FBorderColorBox, FShadingColorBox }) {
        box->clear();
        for (int i = 0; i < FColorList.size(); ++i) {
            if (i == 0)
                box->addItem(QStringLiteral("?"));
            else if (i == 1)
                box->addItem(custom);
            else if (i == 2)
                box->addItem(none);
            else if (i == 3 || i == PaletteEnd)
                box->insertSeparator(i);
            else
                box->addItem(swatch(toColor(FColorList[i])), QString());
        }
        hideRow(box, 0);
        box->setProperty("lastIndex", 2);
    }
    hideRow(FBorderColorBox, 2);
}

bool TBordersDialog::Execute(int LanguageCode, QTextEdit *Edit, int Options)
{
    if (!Edit)
        return false;
    FEdit = Edit;
    FSavedSelections = Edit->extraSelections();
    FHighlight = HighlightNone;
    FHighlightTable = false;
    FButtonApply->setVisible(Options & 1);
    if (LanguageCode != FActiveLanguageCode) {
        FActiveLanguageCode = LanguageCode;
        setTexts(LanguageCode);
    }
    buildColorList();
    FOuter = FInner = FOuterOrig = FInnerOrig = BorderAttributes();
    FOuter.Flags = 0;
    FInner.Flags = 0;
    const QTextCursor cursor = Edit->textCursor();
    FHasInner = cursor.currentTable() != nullptr;
    FTargetButton->setVisible(FHasInner);
    QList<QAction *> actions = FApplyWhereMenue->actions();
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        const auto t = BorderTarget(action->data().toInt());
        if (t == BorderTarget::Paragraph)
            action->setVisible(!FHasInner);
        else if (t == BorderTarget::Selection)
            action->setVisible(cursor.hasSelection());
        else
            action->setVisible(FHasInner);
    }
    FSpacing->setVisible(FHasInner);
    FLabels[3]->setVisible(FHasInner);
    FSelectInner->setVisible(FHasInner);
    if (FHasInner)
        FCurrApply = cursor.hasSelection() ? BorderTarget::Selection : BorderTarget::Cell;
    else
        FCurrApply = cursor.hasSelection() ? BorderTarget::Selection : BorderTarget::Paragraph;
    const QString outerHint = EditorDialogText(FHasInner ? EditorDialogTextId::BordersSelectAllOuter
                                                         : EditorDialogTextId::BordersSelectAll,
        LanguageCode);
    FSelectOuter->setToolTip(outerHint);
    FSelectInner->setToolTip(
        EditorDialogText(EditorDialogTextId::BordersSelectAllInner, LanguageCode));
    FBlockEvents = true;
    FApplyBorders->setChecked(false);
    FApplyBackground->setChecked(false);
    FBlockEvents = false;
    UpdateTarget();
    ApplyModeChange();
    bool ok = false;
    try {
        ok = exec() == QDialog::Accepted;
    } catch (...) {
        FEdit->setExtraSelections(FSavedSelections);
        FEdit = nullptr;
        throw;
    }
    FEdit->setExtraSelections(FSavedSelections);
    FEdit = nullptr;
    return ok;
}

void TBordersDialog::setTarget(BorderTarget target)
{
    FCurrApply = target;
    UpdateTarget();
}

void TBordersDialog::UpdateTarget()
{
    if (!FEdit)
        return;
    const QTextCursor cursor = FEdit->textCursor();
    if (loadTargetAttributes(cursor, FCurrApply, FOuterOrig, FInnerOrig)) {
        FInner = FInnerOrig;
        FOuter = FOuterOrig;
        if (!FOuter.Flags)
            FOuter.Flags = 0;
        if (!FInner.Flags)
            FInner.Flags = 0;
        FBlockEvents = true;
        if (FOuterOrig.ShadingValue)
            FShadingValue->setValue(*FOuterOrig.ShadingValue);
        else
            FShadingValue->setValue(-1);
        FShadingValue->setEnabled(FOuterOrig.Background.has_value());
        FShadingColor = FOuterOrig.Background ? fromColor(*FOuterOrig.Background) : NoColor;
        FBlockEvents = false;
        SelectColorItem(FShadingColorBox, FShadingColor);
    }
    const bool innerTarget = FCurrApply == BorderTarget::Selection
        || FCurrApply == BorderTarget::Paragraph || FCurrApply == BorderTarget::Column
        || FCurrApply == BorderTarget::Row || FCurrApply == BorderTarget::Table;
    FSelectInner->setEnabled(innerTarget);
    const bool innerOn = innerTarget && FHasInner;
    FHasInnerV = innerOn && FCurrApply != BorderTarget::Column;
    FHasInnerH = innerOn && FCurrApply != BorderTarget::Row;
    if (!FHasInnerV)
        FSelected &= ~eInnerV;
    if (!FHasInnerH)
        FSelected &= ~eInnerH;

    highlightTarget();
    const bool applyShown = !FButtonApply->isHidden();
    const bool columns
        = applyShown && (FCurrApply == BorderTarget::Cell || FCurrApply == BorderTarget::Column);
    const bool rows = applyShown
        && (FCurrApply == BorderTarget::Cell || FCurrApply == BorderTarget::Row
            || FCurrApply == BorderTarget::Table);
    FMoveButtons[MoveColumnLeft]->setVisible(FHasInner && columns);
    FMoveButtons[MoveColumnRight]->setVisible(FHasInner && columns);
    FMoveButtons[MoveRowUp]->setVisible(FHasInner && rows);
    FMoveButtons[MoveRowDown]->setVisible(FHasInner && rows);

    QString caption;
    for (QAction *action : FApplyWhereMenue->actions()) {
        if (action->isSeparator())
            continue;
        const bool current = BorderTarget(action->data().toInt()) == FCurrApply;
        action->setChecked(current);
        if (current)
            caption = action->text();
    }
    FApplyTo->setText(
        EditorDialogText(EditorDialogTextId::BordersFor, FActiveLanguageCode) + caption);
    UpdateSelection();
}

void TBordersDialog::setSelectedEdges(int edges)
{
    if (!FHasInnerV)
        edges &= ~eInnerV;
    if (!FHasInnerH)
        edges &= ~eInnerH;
    FSelected = edges;
    UpdateSelection();
}

void TBordersDialog::edgeClicked(int edge)
{
    if (FSelected & edge)
        FSelected &= ~edge;
    else if (!(edge == eInnerH && !FHasInnerH) && !(edge == eInnerV && !FHasInnerV))
        FSelected |= edge;
    UpdateSelection();
}

void TBordersDialog::UpdateSelection()
{
    FPicker->update();
    if (FSelected) {
        UpdateValues();
        FPages->setCurrentIndex(1);
    } else {
        FPages->setCurrentIndex(0);
    }
}

// Value of an edge: kind 0 type, 1 width, 2 colour; on tells whether its switch is on.
int TBordersDialog::edgeValue(int edge, int kind, bool &on) const
{
    const EdgeSlot s = slot(edge);
    const BorderAttributes &a = s.inner ? FInner : FOuter;
    on = a.Flags.value_or(0) & s.onBit;
    switch (kind) {
    case 0: {
        const int type = a.Type[s.index].value_or(btNone);
        return on && (type == btNone || type < 0) ? btSingle : (type < 0 ? btNone : type);
    }
    case 1:
        return a.Width[s.index].value_or(0);
    default:
        return int(a.Color[s.index] ? fromColor(*a.Color[s.index]) : 0);
    }
}

void TBordersDialog::UpdateValues()
{
    FBlockEvents = true;
    int values[3] = { 0, 0, 0 };
    bool mixed[3] = { false, false, false };
    bool first = true;
    for (int edge : EdgeOrder) {
        if (!(FSelected & edge))
            continue;
        for (int kind = 0; kind < 3; ++kind) {
            bool on;
            const int v = edgeValue(edge, kind, on);
            if (first)
                values[kind] = v;
            else if (v != values[kind])
                mixed[kind] = true;
        }
        first = false;
    }
    if (mixed[0])
        FBorderType->setCurrentIndex(TypeMixedIndex);
    else if (values[0] == btSingle)
        FBorderType->setCurrentIndex(1);
    else if (values[0] == btNone)
        FBorderType->setCurrentIndex(0);
    else if (values[0] >= 2 && values[0] <= 6)
        FBorderType->setCurrentIndex(values[0]);
    else
        FBorderType->setCurrentIndex(-1);
    if (mixed[1]) {
        FBorderWidth->setUndefined();
        FWidthCombo->setCurrentIndex(WidthMixedIndex);
    } else {
        FBorderWidth->setValue(values[1]);
        FWidthCombo->setCurrentIndex(qMin(values[1] / 20, WidthPlusIndex));
    }
    FBorderColor = mixed[2] ? MixedColor : unsigned(values[2]);
    FBlockEvents = false;
    SelectColorItem(FBorderColorBox, FBorderColor);
    updateEnabled();
}

void TBordersDialog::updateEnabled()
{
    const int index = FBorderType->currentIndex();
    const bool line = index >= 1 && index <= 6;
    FWidthCombo->setEnabled(line);
    FBorderWidth->setEnabled(line);
    FBorderColorBox->setEnabled(line);
}

void TBordersDialog::SelectColorItem(QComboBox *box, unsigned color)
{
    const bool blocked = FBlockEvents;
    FBlockEvents = true;
    int index = 1;
    if (color == MixedColor) {
        index = 0;
    } else if (color == NoColor) {
        index = 2;
    } else {
        for (int i = PaletteFirst; i < FColorList.size(); ++i) {
            if (i != PaletteEnd && FColorList[i] == color) {
                index = i;
                break;
            }
        }
    }
    box->setCurrentIndex(index);
    box->setProperty("lastIndex", index);
    FBlockEvents = blocked;
}

void TBordersDialog::BorderTypeChange()
{
    const int index = FBorderType->currentIndex();
    if (FBlockEvents || index == TypeMixedIndex || index < 0)
        return;
    const int value = index == 0 ? -1 : FBorderType->itemText(index).section(u'=', 0, 0).toInt();
    for (int edge : EdgeOrder) {
        if (!(FSelected & edge))
            continue;
        const EdgeSlot s = slot(edge);
        BorderAttributes &a = s.inner ? FInner : FOuter;
        a.Flags = value >= 0 ? a.Flags.value_or(0) | s.onBit : a.Flags.value_or(0) & ~s.onBit;
        a.Type[s.index] = value;
    }
    FPicker->update();
    FApplyBorders->setChecked(true);
    updateEnabled();
}

void TBordersDialog::WidthComboChange()
{
    const int index = FWidthCombo->currentIndex();
    if (FBlockEvents || index < 0 || index == WidthMixedIndex)
        return;
    FBlockEvents = true;
    FBorderWidth->setValue(index * 20);
    FBlockEvents = false;
    BorderWidthChange(false);
}

void TBordersDialog::BorderWidthChange(bool fromBox)
{
    if (FBlockEvents || !FBorderWidth->isDefined())
        return;
    for (int edge : EdgeOrder) {
        if (FSelected & edge) {
            const EdgeSlot s = slot(edge);
            (s.inner ? FInner : FOuter).Width[s.index] = FBorderWidth->value();
        }
    }
    FPicker->update();
    FApplyBorders->setChecked(true);
    if (fromBox) {
        FBlockEvents = true;
        FWidthCombo->setCurrentIndex(qMin(FBorderWidth->value() / 20, WidthPlusIndex));
        FBlockEvents = false;
    }
}

void TBordersDialog::ChangeColorItem(QComboBox *box)
{
    if (FBlockEvents)
        return;
    FBlockEvents = true;
    int index = box->currentIndex();
    const int last = box->property("lastIndex").toInt();
    if (index == 0 || index == 3 || index == PaletteEnd || index < 0) {
        box->setCurrentIndex(last);
        FBlockEvents = false;
        return;
    }
    unsigned color;
    if (index == 1) {
        const unsigned current = box == FBorderColorBox ? FBorderColor : FShadingColor;
        const QColor picked = FPickColor(
            current == NoColor || current == MixedColor ? QColor(Qt::black) : toColor(current));
        if (!picked.isValid()) {
            box->setCurrentIndex(last);
            FBlockEvents = false;
            return;
        }
        color = fromColor(picked);
        for (int i = PaletteFirst; i < FColorList.size(); ++i) {
            if (i != PaletteEnd && FColorList[i] == color) {
                index = i;
                box->setCurrentIndex(i);
                break;
            }
        }
    } else if (index == 2) {
        color = NoColor;
    } else {
        color = FColorList[index];
    }
    box->setProperty("lastIndex", index);
    if (box == FBorderColorBox) {
        FBorderColor = color;
        for (int edge : EdgeOrder) {
            if (FSelected & edge) {
                const EdgeSlot s = slot(edge);
                (s.inner ? FInner : FOuter).Color[s.index] = toColor(color);
            }
        }
        FBlockEvents = false;
        FPicker->update();
        FApplyBorders->setChecked(true);
        return;
    }
    FShadingColor = color;
    if (color == NoColor) {
        FShadingValue->setEnabled(false);
        FOuter.Background.reset();
        FOuter.ShadingValue.reset();
    } else {
        FShadingValue->setEnabled(true);
        if (FShadingValue->value() < 0)
            FShadingValue->setValue(100);
        FOuter.Background = toColor(color);
        FOuter.ShadingValue = FShadingValue->value();
    }
    FBlockEvents = false;
    FPicker->update();
    FApplyBackground->setChecked(true);
}

void TBordersDialog::ShadingValueChange()
{
    if (FBlockEvents || FShadingValue->value() < 0)
        return;
    FOuter.ShadingValue = FShadingValue->value();
    FPicker->update();
    FApplyBackground->setChecked(true);
}

void TBordersDialog::ApplyModeChange()
{
    const bool any = FApplyBorders->isChecked() || FApplyBackground->isChecked();
    FButtonApply->setEnabled(any);
    FButtonOk->setEnabled(any);
    FPicker->update();
}

void TBordersDialog::ButtonApplyClick()
{
    if (!FEdit)
        return;
    int mode = 0;
    if (FApplyBorders->isChecked()) {
        mode |= bamFlags | bamTypes | bamWidths | bamColors;
        if (!FSpacing->isHidden())
            mode |= bamSpacing;
    }
    if (FApplyBackground->isChecked())
        mode |= bamBackground | bamShading;
    if (!mode)
        return;
    QTextCursor cursor = FEdit->textCursor();
    cursor.beginEditBlock();
    if (FApplyBorders->isChecked())
        clearRowBorders(cursor, FCurrApply);
    setBorderProperties(cursor, FInner, FOuter, FCurrApply, mode);
    cursor.endEditBlock();
    FEdit->viewport()->update();
}

TBordersDialog::~TBordersDialog()
{
    SaveFormLayout(this);
}

// Shows the target in the editor: the table, the row or the cell (for cells and columns)
// as selected; other targets drop the cell and row marks and keep the table's.
void TBordersDialog::highlightTarget()
{
    const QTextCursor cursor = FEdit->textCursor();
    QTextTable *table = cursor.currentTable();
    switch (FCurrApply) {
    case BorderTarget::Table:
        FHighlight = HighlightNone;
        FHighlightTable = table != nullptr;
        break;
    case BorderTarget::Row:
        FHighlight = HighlightRow;
        FHighlightTable = false;
        break;
    case BorderTarget::Cell:
    case BorderTarget::Column:
        FHighlight = HighlightCell;
        FHighlightTable = false;
        break;
    default:
        FHighlight = HighlightNone;
        break;
    }
    QList<QTextEdit::ExtraSelection> selections = FSavedSelections;
    if (table) {
        const QTextTableCell cell = table->cellAt(cursor);
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(palette().color(QPalette::Highlight).lighter(170));
        mark.cursor = QTextCursor(FEdit->document());
        if (FHighlightTable) {
            mark.cursor.setPosition(table->firstPosition());
            mark.cursor.setPosition(table->lastPosition(), QTextCursor::KeepAnchor);
        } else if (FHighlight == HighlightRow) {
            mark.cursor.setPosition(table->cellAt(cell.row(), 0).firstPosition());
            mark.cursor.setPosition(table->cellAt(cell.row(), table->columns() - 1).lastPosition(),
                QTextCursor::KeepAnchor);
        } else if (FHighlight == HighlightCell) {
            mark.cursor.setPosition(cell.firstPosition());
            mark.cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
        }
        if (mark.cursor.hasSelection())
            selections << mark;
    }
    FEdit->setExtraSelections(selections);
}

bool TBordersDialog::moveCursor(MoveKind kind)
{
    QTextCursor cursor = FEdit->textCursor();
    QTextTable *table = cursor.currentTable();
    if (!table)
        return false;
    if (FCurrApply == BorderTarget::Table && (kind == MoveRowUp || kind == MoveRowDown)) {
        // the previous or next table of the same frame
        QList<QTextTable *> tables;
        for (QTextFrame *frame : table->parentFrame()->childFrames()) {
            if (auto *t = qobject_cast<QTextTable *>(frame))
                tables << t;
        }
        const qsizetype at = tables.indexOf(table) + (kind == MoveRowUp ? -1 : 1);
        if (at < 0 || at >= tables.size())
            return false;
        cursor = tables[at]->cellAt(0, 0).firstCursorPosition();
    } else {
        const QTextTableCell cell = table->cellAt(cursor);
        int row = cell.row(), column = cell.column();
        switch (kind) {
        case MoveColumnLeft:
            --column;
            break;
        case MoveColumnRight:
            column += cell.columnSpan();
            break;
        case MoveRowUp:
            --row;
            break;
        case MoveRowDown:
            row += cell.rowSpan();
            break;
        }
        if (row < 0 || column < 0 || row >= table->rows() || column >= table->columns())
            return false;
        cursor = table->cellAt(row, column).firstCursorPosition();
    }
    FEdit->setTextCursor(cursor);
    return true;
}

void TBordersDialog::OnWhereMoveClick(MoveKind kind)
{
    if (!FEdit || !moveCursor(kind))
        return;
    // with Ctrl held the cursor moves on without re-reading the target
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    FEdit->ensureCursorVisible();
    UpdateTarget();
}

} // namespace checklists
