#pragma once

#include "plan/shapes/BaseShape.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>

namespace plan {

class TGraphic;

// An image encoder by MIME type, with the class id under which the stored plans know it.
struct TImageEncoder
{
    QString MimeType;
    QUuid Clsid;
};
// The encoders of the formats that this build can write (QImageWriter), bitmap, JPEG, GIF,
// TIFF and PNG as far as a writer exists for them.
const QList<TImageEncoder> &ImageEncoders();

// The second picture shape (shape type code 31): the picture as decoded pixels with its MIME
// type, by which it is encoded again when the plan is saved, and ten thumbnails of one to ten
// tenths of its width, so that a large photo shown small is drawn from a thumbnail about as
// wide as it is shown. Its frame is that of TGraphicObject (points 0, 1, 2, 3 from the upper
// left, clockwise); the picture is always put onto the parallelogram of points 0, 1 and 3.
// The device format carries the frame only. A picture read from a plan file is kept as its
// file bytes until its pixels or thumbnails are first needed; it is then decoded and its
// thumbnails built as the reading would have done.
class TEnhGraphicObject : public TBaseShape
{
public:
    // Thumbnail states.
    enum : std::uint8_t { tsOutOfDate = 0, tsBuilt = 1, tsFailed = 2 };
    static constexpr int ThumbnailCount = 10;

    explicit TEnhGraphicObject(TPlanShapeHost *AOwner);

    // Asks for a bitmap, JPEG or PNG file (the control's chooser) and takes its picture,
    // extension, MIME type and encoder; the thumbnails are rebuilt. False when cancelled
    // (nothing changes); a file that cannot be decoded leaves a picture of width 0.
    bool GetImageOpenDialog();
    // Takes the pixels of a platform graphic, with the MIME type of its class; False (the
    // picture and thumbnails as they were, the MIME type already the new one) when they
    // cannot be decoded. The extension and encoder do not change.
    bool GetImageFromGraphic(const TGraphic *AGraphic);
    // The encoder whose MIME type equals FMIMETYPE in any case; null when none does.
    QUuid GetEnocderCLSIDFromMimeTyp() const;
    static QUuid GetEncoderCLSIDSafe(const QString &AMimeTyp);
    // By the lower-cased extension; "image/bmp" for any other.
    static QString GetMimeTypFromFileName(const QString &AFileName);
    void BuildThumbnails();
    // The picture's pixels (null when there is none or it could not be decoded).
    const QImage &Picture() const;
    // Takes the pixels; the thumbnails stay as they are until BuildThumbnails.
    void SetPicture(const QImage &AImage);
    // Thumbnail i (0 .. ThumbnailCount - 1), for i + 1 tenths of the width, and its state.
    const QImage &Thumbnail(int i) const;
    std::uint8_t ThumbnailState(int i) const;
    // The picture to draw at AWidth pixels: the thumbnail whose width range holds it (the
    // later one on a boundary), built when out of date; the full picture when printing,
    // without a ratio, above the widest thumbnail or when the thumbnail failed. thumbID
    // becomes the thumbnail's number or -1.
    const QImage &GetThumbnail(double AWidth, bool APrint, bool AQuickDraw, int &thumbID);
    // Points 2 and 3 move down or up so that the frame has the picture's aspect ratio at
    // the width of points 0 and 1.
    void SetImgRatioByWidth(TArrMyPoint &APoints) const;

    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    // The picture (or its thumbnail) onto the frame's parallelogram; no marks. In quick mode
    // only the frame's outline.
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 24501 (MIME type), 24502 (the picture encoded by it),
    // 24500 with the shape ID. Reading rebuilds the thumbnails.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;

    QString FMIMETYPE;
    QUuid FENCODERCLSID;
    QString FFILEEXT;

private:
    double ratio() const;
    // Thumbnail k (1 .. 10) made anew at the width.
    void makeThumbnail(int k, int AWidth) const;
    void buildThumbnails() const;
    // Decodes a picture kept as file bytes and builds its thumbnails.
    void decodeKept() const;
    // Replaces the picture by pixels, dropping any kept bytes.
    void takePixels(const QImage &AImage);

    // The picture's file bytes as read, while not yet decoded (else empty); the pixels and
    // thumbnails below are made from them on first need.
    mutable QByteArray FPictureBytes;
    mutable QImage FGDIImage;
    mutable std::array<QImage, ThumbnailCount> FGDITHUMB;
    mutable std::array<std::uint8_t, ThumbnailCount> FGDITHUMB_STATE {};
};

} // namespace plan
