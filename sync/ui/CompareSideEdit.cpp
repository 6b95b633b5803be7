/*
 * Wraps one Qt widget per field kind behind a common interface that puts a QVariant in and reads
 * one back. Create picks the subclass, whose constructor makes the widget, hands it to the base
 * class and takes it back typed through Widget(). What Value returns need not equal what SetValue
 * got: text may be cut, seconds dropped and unusable input turned into null. A caller that wants
 * to detect edits therefore compares two results of Value. The rich and picture edits also keep
 * the value put in, so showing it loses nothing.
 */
#include "sync/ui/CompareSideEdit.h"

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/widgets/ButtonMemo.h"

#include <QAction>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QTextEdit>

#include <algorithm>

namespace synchronisation {

namespace {

// Three dots, the image of an ellipsis button.
QIcon ellipsisIcon()
{
    QPixmap dots(16, 16);
    dots.fill(Qt::transparent);
    QPainter painter(&dots);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int x : { 3, 7, 11 })
        painter.drawRect(x, 11, 2, 2);
    return QIcon(dots);
}

QFont smallFont(const QWidget *Widget)
{
    QFont font = Widget->font();
    font.setPointSize(8);
    return font;
}

class TTextSide : public TCompareSideEdit
{
public:
    TTextSide(QWidget *Parent, std::function<void()> OnEllipsis)
        : TCompareSideEdit(new QLineEdit(Parent))
        , FEdit(static_cast<QLineEdit *>(Widget()))
    {
        // Qt applies the limit to setText as well: of 300 characters put in, the first 255 are
        // kept and read back.
        FEdit->setMaxLength(CompareTextMaxLength);
        FEdit->setFixedHeight(21);
        QAction *button = FEdit->addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
        button->setObjectName(QStringLiteral("EllipsisButton"));
        // The lambda holds its own copy of the callback, and the edit as context ends the
        // connection when the widget is deleted.
        QObject::connect(button, &QAction::triggered, FEdit, [OnEllipsis] { OnEllipsis(); });
    }
    QVariant Value() const override { return FEdit->text(); }
    void SetValue(const QVariant &Value) override { FEdit->setText(Value.toString()); }
    void SetReadOnly(bool Value) override { FEdit->setReadOnly(Value); }

private:
    QLineEdit *FEdit;
};

class TMemoSide : public TCompareSideEdit
{
public:
    TMemoSide(QWidget *Parent, std::function<void()> OnEllipsis)
        : TCompareSideEdit(new platform::widgets::TcxButtonMemo(Parent))
        , FMemo(static_cast<platform::widgets::TcxButtonMemo *>(Widget()))
    {
        FMemo->Memo()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QObject::connect(FMemo, &platform::widgets::TcxButtonMemo::ButtonClick, FMemo,
            [OnEllipsis](int) { OnEllipsis(); });
    }
    QVariant Value() const override { return FMemo->Text(); }
    void SetValue(const QVariant &Value) override { FMemo->SetText(Value.toString()); }
    void SetReadOnly(bool Value) override { FMemo->SetReadOnly(Value); }

private:
    platform::widgets::TcxButtonMemo *FMemo;
};

// The rich text as RTF: what was put in comes back unchanged until the user edits it, so a
// field is not taken for changed only because reading and writing RTF differ in form.
class TRichSide : public TCompareSideEdit
{
public:
    explicit TRichSide(QWidget *Parent)
        : TCompareSideEdit(new QTextEdit(Parent))
        , FEdit(static_cast<QTextEdit *>(Widget()))
    {
        FEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The edit works directly on the body of FDocument, so RtfWriter finds there what the user
        // typed.
        FEdit->setDocument(FDocument.body());
    }
    // After this body the members go, FDocument among them, and only then does the base class
    // delete the widget. Without the detachment the edit would outlive the document it shows.
    ~TRichSide() override
    {
        // The document goes with this object; the edit must not keep it.
        FEdit->setDocument(nullptr);
    }
    QVariant Value() const override
    {
        if (!FEdit->document()->isModified())
            return FValue;
        return QString::fromLatin1(platform::richtext::RtfWriter::write(FDocument));
    }
    // A null value stays null in FValue, so an untouched empty field does not read back as an
    // empty string. Text that isRtf does not accept is shown as plain text and comes back as such
    // until the first edit; after that Value gives RTF.
    void SetValue(const QVariant &Value) override
    {
        FValue = Value.isNull() ? QVariant() : QVariant(Value.toString());
        const QString text = Value.toString();
        if (platform::richtext::RtfReader::isRtf(text))
            platform::richtext::RtfReader::read(
                FDocument, platform::richtext::RtfReader::storedBytes(text));
        else
            FDocument.body()->setPlainText(text);
        // Must come last: filling the document can mark it as modified, and Value would then write
        // new RTF instead of returning FValue.
        FEdit->document()->setModified(false);
    }
    QString Text() const override { return FEdit->toPlainText(); }
    void SetReadOnly(bool Value) override { FEdit->setReadOnly(Value); }

private:
    platform::richtext::RichDocument FDocument;
    QTextEdit *FEdit;
    QVariant FValue;
};

// An empty date shows as a blank: the lowest date stands for it.
class TDateSide : public TCompareSideEdit
{
public:
    explicit TDateSide(QWidget *Parent)
        : TCompareSideEdit(new QDateEdit(Parent))
        , FEdit(static_cast<QDateEdit *>(Widget()))
    {
        FEdit->setFont(smallFont(FEdit));
        FEdit->setFixedHeight(21);
        FEdit->setCalendarPopup(true);
        FEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        FEdit->setMinimumDate(emptyDate());
        // Qt shows this text in place of the minimum date. It is a space because an empty string
        // would switch the feature off.
        FEdit->setSpecialValueText(QStringLiteral(" "));
        FEdit->setDate(emptyDate());
    }
    QVariant Value() const override
    {
        return FEdit->date() == emptyDate() ? QVariant() : QVariant(FEdit->date());
    }
    void SetValue(const QVariant &Value) override
    {
        const QDate date = Value.toDate();
        // Null, invalid and too early dates all become the empty date: 01.01.1700 is valid but not
        // above emptyDate(), so it shows blank and reads back as null.
        FEdit->setDate(date.isValid() && date > emptyDate() ? date : emptyDate());
    }
    void SetReadOnly(bool Value) override { FEdit->setReadOnly(Value); }

private:
    static QDate emptyDate() { return QDate(1752, 9, 14); }
    QDateEdit *FEdit;
};

// Hours and minutes, 24-hour form; the empty text is an empty time. A date-time put in keeps
// its day: only the time is edited.
class TTimeSide : public TCompareSideEdit
{
public:
    explicit TTimeSide(QWidget *Parent)
        : TCompareSideEdit(new QLineEdit(Parent))
        , FEdit(static_cast<QLineEdit *>(Widget()))
    {
        FEdit->setFont(smallFont(FEdit));
        FEdit->setFixedHeight(21);
        FEdit->setPlaceholderText(QStringLiteral("hh:mm"));
        // Both parts are optional so that the user can type step by step. A lone 14 is accepted
        // here, but Value needs the minutes too and gives null for it.
        FEdit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("([01]?\\d|2[0-3])?(:[0-5]?\\d?)?")), FEdit));
    }
    QVariant Value() const override
    {
        const QString text = FEdit->text().trimmed();
        if (text.isEmpty())
            return QVariant();
        const QTime time = QTime::fromString(text, QStringLiteral("H:mm"));
        if (!time.isValid())
            return QVariant();
        return FDay.isValid() ? QVariant(QDateTime(FDay, time)) : QVariant(time);
    }
    void SetValue(const QVariant &Value) override
    {
        const bool dated = Value.typeId() == QMetaType::QDateTime;
        // A plain time clears the day of an earlier date-time. With 5 March, 14:30:45 put in, the
        // edit shows 14:30 and Value gives 5 March, 14:30:00.
        FDay = dated ? Value.toDateTime().date() : QDate();
        const QTime time = dated ? Value.toDateTime().time() : Value.toTime();
        FEdit->setText(
            Value.isNull() || !time.isValid() ? QString() : time.toString(QStringLiteral("HH:mm")));
    }
    void SetReadOnly(bool Value) override { FEdit->setReadOnly(Value); }

private:
    QLineEdit *FEdit;
    QDate FDay;
};

// Digits only, at most nine typed (so that the value always fits an int); a longer number put
// in is shown whole rather than cut.
class TNumSide : public TCompareSideEdit
{
public:
    explicit TNumSide(QWidget *Parent)
        : TCompareSideEdit(new QLineEdit(Parent))
        , FEdit(static_cast<QLineEdit *>(Widget()))
    {
        FEdit->setFixedHeight(21);
        setLength(CompareNumMaxDigits);
    }
    QVariant Value() const override
    {
        bool ok = false;
        // Fails on an empty text and on a number beyond the range of int; both give null.
        const int number = FEdit->text().toInt(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    void SetValue(const QVariant &Value) override
    {
        bool ok = false;
        const qlonglong number = Value.toLongLong(&ok);
        const QString text = !Value.isNull() && ok ? QString::number(number) : QString();
        // The limit is widened before setText, which would otherwise cut the text: 12345678901
        // needs a limit of 11. The next value of up to nine digits brings it back to 9.
        setLength(std::max<int>(CompareNumMaxDigits, int(text.size())));
        FEdit->setText(text);
    }
    void SetReadOnly(bool Value) override { FEdit->setReadOnly(Value); }

private:
    void setLength(int Digits)
    {
        if (FEdit->maxLength() == Digits && FEdit->validator())
            return;
        // setValidator does not free the validator it replaces; as a child of the edit it would
        // stay until the edit goes.
        delete FEdit->validator();
        FEdit->setMaxLength(Digits);
        FEdit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d{0,%1}").arg(Digits)), FEdit));
    }
    QLineEdit *FEdit;
};

// The picture scaled into the edit, keeping its proportions.
class TPictureLabel : public QLabel
{
public:
    explicit TPictureLabel(QWidget *Parent)
        : QLabel(Parent)
    {
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
    }
    void SetPicture(const QImage &Picture)
    {
        // The original is kept at full size, so that refresh scales from it after a resize and not
        // from an already reduced picture.
        FPicture = Picture;
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        QLabel::resizeEvent(Event);
        refresh();
    }

private:
    void refresh()
    {
        // The picture gets 2 pixels less than the label each way, so a smaller label would leave
        // no size to scale to. A 400 by 200 picture in a 102 by 102 label becomes 100 by 50.
        if (FPicture.isNull() || width() <= 2 || height() <= 2) {
            clear();
            return;
        }
        setPixmap(QPixmap::fromImage(
            FPicture.scaled(size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QImage FPicture;
};

class TPicSide : public TCompareSideEdit
{
public:
    explicit TPicSide(QWidget *Parent)
        : TCompareSideEdit(new TPictureLabel(Parent))
        , FLabel(static_cast<TPictureLabel *>(Widget()))
    {
    }
    QVariant Value() const override { return FValue; }
    void SetValue(const QVariant &Value) override
    {
        FValue = Value;
        if (Value.typeId() == QMetaType::QPixmap)
            FLabel->SetPicture(Value.value<QPixmap>().toImage());
        else
            FLabel->SetPicture(Value.value<QImage>());
    }
    QString Text() const override { return QString(); }
    void SetReadOnly(bool) override { }

private:
    TPictureLabel *FLabel;
    QVariant FValue;
};

} // namespace

TCompareSideEdit::TCompareSideEdit(QWidget *Widget)
    : FWidget(Widget)
{
}

TCompareSideEdit::~TCompareSideEdit()
{
    // This object must go before the panel its widget sits in: a panel deleted first would delete
    // the widget as its child and leave FWidget dangling.
    delete FWidget;
}

std::unique_ptr<TCompareSideEdit> TCompareSideEdit::Create(
    TCompareType Kind, QWidget *Parent, std::function<void()> OnEllipsis)
{
    switch (Kind) {
    case compText:
        return std::make_unique<TTextSide>(Parent, std::move(OnEllipsis));
    case compMemo:
        return std::make_unique<TMemoSide>(Parent, std::move(OnEllipsis));
    case compRich:
        return std::make_unique<TRichSide>(Parent);
    case compDate:
        return std::make_unique<TDateSide>(Parent);
    case compTime:
        return std::make_unique<TTimeSide>(Parent);
    case compNum:
        return std::make_unique<TNumSide>(Parent);
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case compPic:
        break;
    }
    return std::make_unique<TPicSide>(Parent);
}

// Text edits paint their field with Base, the picture label fills itself with Window, so both
// roles are set.
void TCompareSideEdit::SetBackground(const QColor &Colour)
{
    QPalette palette = FWidget->palette();
    palette.setColor(QPalette::Base, Colour);
    palette.setColor(QPalette::Window, Colour);
    FWidget->setPalette(palette);
}

} // namespace synchronisation
