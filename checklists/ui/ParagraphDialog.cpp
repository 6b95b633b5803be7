/*
 * Lets the user edit indents, spacing, alignment and outline level of the paragraphs selected in a
 * text editor, with a live preview. Execute reads the block formats into a ParagraphValues through
 * readParagraphValues and fill; values() collects the controls again, and applyParagraphValues
 * writes them into a format. The preview and the OK and Apply buttons share that last function, so
 * they follow the same rules. Lengths are held in twips, with line multiples counted as 240 per
 * line, and an undefined length means that the paragraphs differ or have none. FNoUpdate holds the
 * preview back while Execute fills the controls.
 */
#include "checklists/ui/ParagraphDialog.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/ui/EditorDialogTexts.h"
#include "checklists/ui/UnitEdit.h"
#include "platform/richtext/RichFormats.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace checklists {

using platform::richtext::ParAttr;

namespace {

// The index order is shared with LengthNames, ParagraphValues::Lengths and FLengths: 0 to 2 are
// indents, 3 and 4 are spacings. The loops that split at 3 depend on it.
const ParAttr LengthAttrs[5] = { ParAttr::IndentLeft, ParAttr::IndentRight, ParAttr::IndentFirst,
    ParAttr::SpaceBefore, ParAttr::SpaceAfter };
const char *const LengthNames[5]
    = { "LeftIndent", "RightIndent", "FirstIndent", "SpacingBefore", "SpacingAfter" };

// The values are the item indexes of the spacing box, so they must stay in the order in which
// setTexts adds the items.
enum SpacingKind { skStandard = 0, skSingle, skDouble, skMultiple, skAtLeast, skExactly };

// The value all paragraphs share, or nothing when one lacks it or they differ.
std::optional<int> common(const std::vector<QTextBlockFormat> &paragraphs, ParAttr attr)
{
    // Stays empty for an empty list. Three paragraphs with 200 each give 200; 200 and 300, or 200
    // and a paragraph without the attribute, give nothing.
    std::optional<int> value;
    for (const QTextBlockFormat &f : paragraphs) {
        const std::optional<int> v = platform::richtext::getAttr(f, attr);
        if (!v || (value && *value != *v))
            return std::nullopt;
        value = v;
    }
    return value;
}

// Line-height form: Single, Double or Multiple in lines.
void lineHeightForm(ParagraphValues &values, int percent)
{
    // 100 percent is Single and 200 is Double; anything else becomes Multiple. For 150 percent the
    // value is 150 * 240 / 100 = 360, one and a half lines. Single and Double carry a value too,
    // but its box stays hidden because the type already says it.
    values.SpacingType = percent == 100 ? skSingle : percent == 200 ? skDouble : skMultiple;
    values.Between = { true, int(std::lround(percent * 240.0 / 100)), false };
    values.BetweenVisible = values.SpacingType == skMultiple;
}

// Spacing form: negative is exactly, positive at least.
void spacingForm(ParagraphValues &values, int twips)
{
    // The sign carries the kind, so the box shows the absolute value: -280 reads as "exactly" 280
    // and 280 as "at least" 280. applyParagraphValues puts the sign back.
    values.SpacingType = twips < 0 ? skExactly : skAtLeast;
    values.Between = { true, qAbs(twips), false };
    values.BetweenVisible = true;
}

// The paragraphs a cursor acts on: the selected ones, or the current one.
std::vector<QTextBlock> cursorBlocks(const QTextCursor &cursor)
{
    // Whole paragraphs are taken even when only partly selected. A selection ending right at the
    // start of a paragraph includes that paragraph too. Without a selection start and end
    // coincide, which gives the one paragraph holding the cursor.
    QTextDocument *document = cursor.document();
    std::vector<QTextBlock> blocks;
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock b = document->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
        blocks.push_back(b);
        if (b == last)
            break;
    }
    return blocks;
}

} // namespace

// Changes only the attributes handled here and keeps everything else in the format, so callers
// pass in the paragraph's present format rather than an empty one.
void applyParagraphValues(const ParagraphValues &values, QTextBlockFormat &format)
{
    using namespace platform::richtext;
    for (int i = 0; i < 5; ++i) {
        // Three outcomes: a defined length is written, one the user cleared is removed, and one
        // that was undefined from the start is left alone. The last case keeps differing indents
        // of several selected paragraphs as they are.
        const ParagraphValues::Length &box = values.Lengths[i];
        if (box.Defined)
            setAttr(format, LengthAttrs[i], box.Twips);
        else if (box.Emptied)
            delAttr(format, LengthAttrs[i]);
    }

    // Line spacing lives in one of two attributes, LineHeight in percent or SpaceBetween in twips.
    // Each case below removes the other one, because readParagraphValues looks at LineHeight first
    // and a leftover would hide the new setting.
    const auto deleteBoth = [&format] {
        delAttr(format, ParAttr::SpaceBetween);
        delAttr(format, ParAttr::LineHeight);
    };
    // These three kinds mean nothing without a number. Single and Double have fixed heights, so
    // they are written even when the value box is undefined.
    const bool needsValue = values.SpacingType == skMultiple || values.SpacingType == skAtLeast
        || values.SpacingType == skExactly;
    // A visible box that the user has emptied is a request to remove the line spacing, unlike a
    // box that never had a value.
    if (!values.Between.Defined && values.BetweenVisible && values.Between.Emptied) {
        deleteBoth();
    } else if (!values.Between.Defined && (values.BetweenVisible || needsValue)) {
        // nothing to write: an undefined value never becomes a line height
    } else {
        switch (values.SpacingType) {
        case skSingle:
            delAttr(format, ParAttr::SpaceBetween);
            setAttr(format, ParAttr::LineHeight, 100);
            break;
        case skDouble:
            delAttr(format, ParAttr::SpaceBetween);
            setAttr(format, ParAttr::LineHeight, 200);
            break;
        case skMultiple:
            delAttr(format, ParAttr::SpaceBetween);
            // Reverses lineHeightForm: 360 becomes 360 * 100 / 240 = 150 percent. Rounding to the
            // nearest number lets 110 percent survive the trip through 264 and back.
            setAttr(
                format, ParAttr::LineHeight, int(std::lround(values.Between.Twips * 100.0 / 240)));
            break;
        case skAtLeast:
            delAttr(format, ParAttr::LineHeight);
            setAttr(format, ParAttr::SpaceBetween, values.Between.Twips);
            break;
        case skExactly:
            delAttr(format, ParAttr::LineHeight);
            // Stored negative to tell it apart from "at least": a value of 280 is written as -280.
            setAttr(format, ParAttr::SpaceBetween, -values.Between.Twips);
            break;
        default:
            // The standard item is stored as the absence of both attributes.
            deleteBoth();
            break;
        }
    }

    // Item 0 is the standard alignment and removes the attribute. The others are stored one lower,
    // so Center, item 2, is written as 1. With -1, no selection, the paragraph keeps its
    // alignment.
    if (values.Alignment == 0)
        delAttr(format, ParAttr::Alignment);
    else if (values.Alignment > 0)
        setAttr(format, ParAttr::Alignment, values.Alignment - 1);

    // Item 0 is body text and has no stored level; 1 to 9 are stored unchanged. With -1 nothing is
    // touched.
    if (values.OutlineLevel == 0)
        delAttr(format, ParAttr::NumberLevel);
    else if (values.OutlineLevel > 0)
        setAttr(format, ParAttr::NumberLevel, values.OutlineLevel);
}

// Execute passes true for reference when there is no selection, so the values describe a single
// paragraph. The flag decides what a missing line spacing or alignment looks like in the controls.
ParagraphValues readParagraphValues(const std::vector<QTextBlockFormat> &paragraphs, bool reference)
{
    ParagraphValues values;
    for (int i = 0; i < 5; ++i) {
        if (const std::optional<int> v = common(paragraphs, LengthAttrs[i]))
            values.Lengths[i] = { true, *v, false };
        else
            values.Lengths[i] = { false, 0, false };
    }
    // LineHeight takes precedence; SpaceBetween is looked at only when the paragraphs share no
    // line height.
    if (const std::optional<int> height = common(paragraphs, ParAttr::LineHeight)) {
        lineHeightForm(values, *height);
    } else if (const std::optional<int> between = common(paragraphs, ParAttr::SpaceBetween)) {
        spacingForm(values, *between);
    } else if (!reference) {
        values.SpacingType = -1;
        values.Between = {};
        values.BetweenVisible = false;
    } else {
        // a paragraph without line spacing: "Multiple" with no value, which OK leaves alone
        values.SpacingType = skMultiple;
        values.Between = {};
        values.BetweenVisible = false;
    }
    // One higher than stored, to make room for the standard item at 0. When nothing is shared, a
    // single paragraph shows item 1, Left, while a selection shows no choice.
    if (const std::optional<int> align = common(paragraphs, ParAttr::Alignment))
        values.Alignment = *align + 1;
    else
        values.Alignment = reference ? 1 : -1;
    // Stored levels outside the list are clamped, so 12 shows as 9. Without a shared level the box
    // has no selection, and applying then leaves the levels as they are.
    if (const std::optional<int> level = common(paragraphs, ParAttr::NumberLevel))
        values.OutlineLevel = qBound(0, *level, 9);
    else
        values.OutlineLevel = -1;
    return values;
}

// Builds the controls without captions or list items; setTexts adds those on the first Execute,
// when the language is known.
TParagraphDialog::TParagraphDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ParagraphDialog"));
    auto *main = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    // There is a single page, so its tab would offer no choice.
    FPages->tabBar()->hide();
    main->addWidget(FPages);
    auto *page = new QWidget(FPages);
    FPages->addTab(page, QString());
    auto *pageLayout = new QVBoxLayout(page);

    auto *top = new QFormLayout;
    for (QLabel *&label : FLabels)
        label = new QLabel(page);
    FAlignment = new QComboBox(page);
    FAlignment->setObjectName(QStringLiteral("Alignment"));
    FOutlineLevel = new QComboBox(page);
    FOutlineLevel->setObjectName(QStringLiteral("OutlineLevel"));
    top->addRow(FLabels[0], FAlignment);
    top->addRow(FLabels[1], FOutlineLevel);
    pageLayout->addLayout(top);

    for (int i = 0; i < 5; ++i) {
        FLengths[i] = new UnitEdit(page);
        FLengths[i]->setObjectName(QLatin1String(LengthNames[i]));
        // Indents start in centimetres and spacings in points. Within each group the unit change
        // handlers keep the boxes on a common unit.
        FLengths[i]->setUnit(i < 3 ? UnitEdit::Cm : UnitEdit::Pt);
        // Left and right indents may be negative; the first-line indent and both spacings stop at
        // 0.
        FLengths[i]->setMinimum(i == 2 || i >= 3 ? 0 : -1000000);
        connect(FLengths[i], &UnitEdit::valueChanged, this, &TParagraphDialog::UpdatePreview);
    }
    for (int i = 0; i < 3; ++i)
        connect(FLengths[i], &UnitEdit::unitChanged, this,
            [this, i] { indentUnitChange(FLengths[i]); });
    for (int i = 3; i < 5; ++i)
        connect(FLengths[i], &UnitEdit::unitChanged, this,
            [this, i] { spacingUnitChange(FLengths[i]); });

    FIndentGroup = new QGroupBox(page);
    auto *indent = new QFormLayout(FIndentGroup);
    indent->addRow(FLabels[2], FLengths[0]);
    indent->addRow(FLabels[3], FLengths[1]);
    indent->addRow(FLabels[4], FLengths[2]);
    FSpacingGroup = new QGroupBox(page);
    auto *spacing = new QFormLayout(FSpacingGroup);
    spacing->addRow(FLabels[5], FLengths[3]);
    spacing->addRow(FLabels[6], FLengths[4]);
    auto *lineRow = new QHBoxLayout;
    FSpacingType = new QComboBox(FSpacingGroup);
    FSpacingType->setObjectName(QStringLiteral("SpacingType"));
    FSpacingBetween = new UnitEdit(FSpacingGroup, true);
    FSpacingBetween->setObjectName(QStringLiteral("SpacingBetween"));
    FSpacingBetween->setMinimum(0);
    FSpacingBetween->setUnit(UnitEdit::Multiple);
    lineRow->addWidget(FSpacingType);
    lineRow->addWidget(FSpacingBetween);
    spacing->addRow(FLabels[7], lineRow);
    auto *groups = new QHBoxLayout;
    groups->addWidget(FIndentGroup);
    groups->addWidget(FSpacingGroup);
    pageLayout->addLayout(groups);
    connect(FSpacingBetween, &UnitEdit::valueChanged, this, &TParagraphDialog::UpdatePreview);
    connect(FSpacingBetween, &UnitEdit::unitChanged, this,
        [this] { spacingUnitChange(FSpacingBetween); });
    // activated fires for a choice by the user, not for setCurrentIndex. With currentIndexChanged,
    // fill and setTexts would run SpacingTypeChange and overwrite the paragraph's own spacing with
    // the preset values.
    connect(FSpacingType, &QComboBox::activated, this, &TParagraphDialog::SpacingTypeChange);
    connect(FAlignment, &QComboBox::activated, this, &TParagraphDialog::UpdatePreview);
    connect(FOutlineLevel, &QComboBox::activated, this, &TParagraphDialog::UpdatePreview);

    FPreviewGroup = new QGroupBox(page);
    auto *previewLayout = new QVBoxLayout(FPreviewGroup);
    FPreview = new QTextEdit(FPreviewGroup);
    FPreview->setObjectName(QStringLiteral("Preview"));
    FPreview->setReadOnly(true);
    FPreview->setMinimumHeight(160);
    previewLayout->addWidget(FPreview);
    pageLayout->addWidget(FPreviewGroup);
    {
        // three paragraphs of placeholder text; the middle one shows the dialog's values
        const QString sample = QStringLiteral(
            "Lorem ipsum dolor sit amet, consetetur sadipscing elitr, sed diam nonumy eirmod "
            "tempor invidunt ut labore et dolore magna aliquyam erat, sed diam voluptua.");
        QTextCursor c(FPreview->document());
        QTextCharFormat chars;
        chars.setFontFamilies({ QStringLiteral("Arial") });
        chars.setFontPointSize(11);
        QTextBlockFormat block;
        platform::richtext::setAttr(block, ParAttr::LineHeight, 110);
        for (int i = 0; i < 3; ++i) {
            chars.setForeground(i == 1 ? QColor(Qt::black) : QColor(0xBF, 0xBF, 0xBF));
            // A new document already holds one empty block. The first paragraph takes that block
            // over instead of inserting another, so there are exactly three and UpdatePreview
            // finds the middle one as the second.
            if (i == 0) {
                c.setBlockFormat(block);
                c.setBlockCharFormat(chars);
            } else {
                c.insertBlock(block, chars);
            }
            c.insertText(sample, chars);
        }
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    FButtonOk = new QPushButton(this);
    FButtonOk->setObjectName(QStringLiteral("ButtonOK"));
    FButtonOk->setDefault(true);
    FButtonApply = new QPushButton(this);
    FButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    FButtonCancel = new QPushButton(this);
    FButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(FButtonOk);
    buttons->addWidget(FButtonCancel);
    buttons->addWidget(FButtonApply);
    main->addLayout(buttons);
    // OK and Apply write the same way; the argument only decides whether the dialog closes
    // afterwards.
    connect(FButtonOk, &QPushButton::clicked, this, [this] { ButtonAcceptClick(true); });
    connect(FButtonApply, &QPushButton::clicked, this, [this] { ButtonAcceptClick(false); });
    connect(FButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    LoadFormLayout(this);
}

TParagraphDialog::~TParagraphDialog()
{
    SaveFormLayout(this);
}

// Can run again for another language while the boxes hold choices. clear() drops the current
// index, so each box's index is saved before and restored after refilling. Restoring also matters
// for -1, since adding the first item to an empty box selects it.
void TParagraphDialog::setTexts(int code)
{
    using Id = EditorDialogTextId;
    const auto t = [code](Id id) { return EditorDialogText(id, code); };
    setWindowTitle(t(Id::ParagraphCaption));
    FPages->setTabText(0, t(Id::ParagraphFirstPage));
    FButtonCancel->setText(t(Id::Cancel));
    FButtonOk->setText(t(Id::Ok));
    FButtonApply->setText(t(Id::Apply));
    // Follows the numbering of FLabels that the constructor uses for its form rows; moving an
    // entry puts a caption beside the wrong control.
    const Id labels[8] = { Id::ParagraphAlignmentLabel, Id::ParagraphOutlineLabel,
        Id::ParagraphIndentLeft, Id::ParagraphIndentRight, Id::ParagraphIndentFirst,
        Id::ParagraphSpacingBefore, Id::ParagraphSpacingAfter, Id::ParagraphLineSpacing };
    for (int i = 0; i < 8; ++i)
        FLabels[i]->setText(t(labels[i]));
    FIndentGroup->setTitle(t(Id::ParagraphIndentSection));
    FSpacingGroup->setTitle(t(Id::ParagraphSpacingSection));
    FPreviewGroup->setTitle(t(Id::ParagraphPreviewSection));

    const int spacing = FSpacingType->currentIndex();
    FSpacingType->clear();
    for (Id id : { Id::SpacingStandard, Id::SpacingSingle, Id::SpacingDouble, Id::SpacingMultiple,
             Id::SpacingAtLeast, Id::SpacingExactly })
        FSpacingType->addItem(t(id));
    FSpacingType->setCurrentIndex(spacing);
    const int align = FAlignment->currentIndex();
    FAlignment->clear();
    // The order is tied to the stored numbers: applyParagraphValues writes the item index minus
    // one.
    for (Id id :
        { Id::AlignStandard, Id::AlignLeft, Id::AlignCenter, Id::AlignRight, Id::AlignJustified })
        FAlignment->addItem(t(id));
    FAlignment->setCurrentIndex(align);
    const int level = FOutlineLevel->currentIndex();
    FOutlineLevel->clear();
    FOutlineLevel->addItem(t(Id::OutlineBody));
    for (int i = 1; i <= 9; ++i)
        FOutlineLevel->addItem(QString::number(i));
    FOutlineLevel->setCurrentIndex(level);
}

ParagraphValues TParagraphDialog::values() const
{
    ParagraphValues v;
    for (int i = 0; i < 5; ++i)
        v.Lengths[i]
            = { FLengths[i]->isDefined(), FLengths[i]->value(), FLengths[i]->userEmptied() };
    v.SpacingType = FSpacingType->currentIndex();
    v.Between = { FSpacingBetween->isDefined(), FSpacingBetween->value(),
        FSpacingBetween->userEmptied() };
    // isHidden reports whether the box itself was hidden. isVisible would be false here as long as
    // the dialog is not on screen, and Execute updates the preview before exec() shows it.
    v.BetweenVisible = !FSpacingBetween->isHidden();
    v.Alignment = FAlignment->currentIndex();
    v.OutlineLevel = FOutlineLevel->currentIndex();
    return v;
}

// The counterpart of values(). Setting the controls can emit their change signals, which is why
// Execute sets FNoUpdate around this call.
void TParagraphDialog::fill(const ParagraphValues &v)
{
    for (int i = 0; i < 5; ++i) {
        if (v.Lengths[i].Defined)
            FLengths[i]->setValue(v.Lengths[i].Twips);
        else
            FLengths[i]->setUndefined(v.Lengths[i].Twips);
    }
    FSpacingType->setCurrentIndex(v.SpacingType);
    // "At least" and "exactly" are lengths, so a box still counting lines takes over the unit of
    // the spacing before the paragraph. A length unit already in place is kept. The remaining
    // types count in lines.
    if (v.SpacingType == skAtLeast || v.SpacingType == skExactly) {
        if (FSpacingBetween->unit() == UnitEdit::Multiple)
            FSpacingBetween->setUnit(FLengths[3]->unit());
    } else {
        FSpacingBetween->setUnit(UnitEdit::Multiple);
    }
    if (v.Between.Defined)
        FSpacingBetween->setValue(v.Between.Twips);
    else
        FSpacingBetween->setUndefined(v.Between.Twips);
    FSpacingBetween->setVisible(v.BetweenVisible);
    FAlignment->setCurrentIndex(v.Alignment);
    FOutlineLevel->setCurrentIndex(v.OutlineLevel);
}

// Returns true only when the dialog was closed with OK. After Apply followed by Cancel the result
// is false although the text has already changed. The editor must stay alive while the dialog
// runs, because the buttons write to it through FEdit.
bool TParagraphDialog::Execute(int LanguageCode, QTextEdit *Edit, int Options)
{
    if (!Edit)
        return false;
    FEdit = Edit;
    // Keeps the preview still until all controls are set; a half-filled dialog would mix new
    // values with those of the previous call. The explicit UpdatePreview below then draws the
    // complete state once.
    FNoUpdate = true;
    if (LanguageCode != FActiveLanguageCode) {
        setTexts(LanguageCode);
        FActiveLanguageCode = LanguageCode;
    }
    // Bit 0 of Options decides whether the Apply button is offered.
    FButtonApply->setVisible(Options & 1);
    const QTextCursor cursor = Edit->textCursor();
    std::vector<QTextBlockFormat> formats;
    for (const QTextBlock &b : cursorBlocks(cursor))
        formats.push_back(b.blockFormat());
    fill(readParagraphValues(formats, !cursor.hasSelection()));
    FNoUpdate = false;
    UpdatePreview();
    FPages->setCurrentIndex(0);
    return exec() == QDialog::Accepted;
}

void TParagraphDialog::UpdatePreview()
{
    if (FNoUpdate)
        return;
    // The second of the three blocks the constructor made; the grey paragraphs around it keep
    // their format.
    QTextBlock middle = FPreview->document()->begin().next();
    QTextBlockFormat format = middle.blockFormat();
    applyParagraphValues(values(), format);
    QTextCursor(middle).setBlockFormat(format);
}

// Gives the value box a sensible start for the chosen type, replacing what it held before. Unit,
// value and visibility are settled before the closing UpdatePreview, because applyParagraphValues
// takes the visibility into account.
void TParagraphDialog::SpacingTypeChange()
{
    switch (FSpacingType->currentIndex()) {
    case skSingle:
    case skDouble:
    case skMultiple: {
        const int kind = FSpacingType->currentIndex();
        FSpacingBetween->setUnit(UnitEdit::Multiple);
        // In 240ths of a line: 240 is one line, 480 two, and 360 one and a half, which
        // applyParagraphValues stores as 150 percent.
        FSpacingBetween->setValue(kind == skSingle ? 240 : kind == skDouble ? 480 : 360);
        FSpacingBetween->setVisible(kind == skMultiple);
        break;
    }
    case skAtLeast:
    case skExactly:
        if (FSpacingBetween->unit() == UnitEdit::Multiple)
            FSpacingBetween->setUnit(FLengths[3]->unit());
        // 280 twips are 14 points, at 20 twips to the point.
        FSpacingBetween->setValue(280);
        FSpacingBetween->setVisible(true);
        break;
    default:
        FSpacingBetween->setUnit(UnitEdit::Multiple);
        // An undefined, hidden value together with the standard type makes applyParagraphValues
        // remove both line spacing attributes.
        FSpacingBetween->setUndefined();
        FSpacingBetween->setVisible(false);
        break;
    }
    UpdatePreview();
}

void TParagraphDialog::ButtonAcceptClick(bool close)
{
    if (FEdit) {
        // Read once, so that all paragraphs receive the same settings.
        const ParagraphValues v = values();
        QTextCursor cursor = FEdit->textCursor();
        // Groups the changes to all paragraphs into a single undo step. The temporary cursors
        // below work on the same document and so fall inside it.
        cursor.beginEditBlock();
        for (const QTextBlock &b : cursorBlocks(cursor)) {
            // Starting from each paragraph's own format lets attributes the dialog leaves
            // undefined keep their individual values.
            QTextBlockFormat format = b.blockFormat();
            applyParagraphValues(v, format);
            QTextCursor(b).setBlockFormat(format);
        }
        cursor.endEditBlock();
    }
    if (close)
        accept();
}

// Carries a new unit over to the other two indent boxes. The source is left out, as it already has
// the unit.
void TParagraphDialog::indentUnitChange(UnitEdit *source)
{
    for (int i = 0; i < 3; ++i) {
        if (FLengths[i] != source)
            FLengths[i]->setUnit(source->unit());
    }
}

void TParagraphDialog::spacingUnitChange(UnitEdit *source)
{
    // Counting in lines makes sense for the line spacing box alone, so it is not passed on to the
    // spacings before and after.
    if (source->unit() == UnitEdit::Multiple)
        return;
    for (UnitEdit *box : { FLengths[3], FLengths[4], FSpacingBetween }) {
        // A line spacing box that counts in lines keeps doing so. Switching the spacing before to
        // centimetres thus changes the spacing after, but the line spacing only if it is a length
        // at that moment.
        if (box == source || (box == FSpacingBetween && box->unit() == UnitEdit::Multiple))
            continue;
        box->setUnit(source->unit());
    }
}

void TParagraphDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes like Cancel. Changes already written with Apply remain in the text.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace checklists
