#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

namespace checklists {

enum TdxScreenTipBandType { stbHeader = 0, stbDescription = 1, stbFooter = 2 };

// The large tooltip of a ribbon item: a header, a description and a footer band.
// Owned by its repository; attached to at most one item, which finds it through the
// item's "screenTip" property (a QObject*), so widgets can show it without this header.
class TdxScreenTip : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString header READ Header)
    Q_PROPERTY(QString description READ Description)
    Q_PROPERTY(QString footer READ Footer)
    Q_PROPERTY(bool useHintAsHeader READ UseHintAsHeader WRITE SetUseHintAsHeader)

public:
    explicit TdxScreenTip(QObject *parent = nullptr);
    ~TdxScreenTip() override;

    QString Band(TdxScreenTipBandType band) const { return FBands[band]; }
    void SetBand(TdxScreenTipBandType band, const QString &text) { FBands[band] = text; }
    QString Header() const { return FBands[stbHeader]; }
    QString Description() const { return FBands[stbDescription]; }
    QString Footer() const { return FBands[stbFooter]; }

    bool UseHintAsHeader() const { return FUseHintAsHeader; }
    void SetUseHintAsHeader(bool value) { FUseHintAsHeader = value; }

    // Attaches the tip to the item (detaching it from an earlier one).
    void AttachTo(QObject *item);
    QObject *Item() const { return FItem; }

private:
    std::array<QString, 3> FBands;
    bool FUseHintAsHeader = false;
    QPointer<QObject> FItem;
};

// Owner of the screen tips of one window (its children).
class TdxScreenTipRepository : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    TdxScreenTip *Add();
};

// The screen tip attached to an item, or nullptr.
TdxScreenTip *ScreenTipOf(const QObject *item);

} // namespace checklists
