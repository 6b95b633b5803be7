#pragma once

#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace platform::rtl {
class TStream;
}

namespace plan {

// Bytes that do not hold a picture of the expected kind.
class EInvalidGraphic : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// A picture of a plan object, kept in its own file form. The loaded bytes are kept as they
// came, so saving gives them back unchanged (a JPEG is never re-encoded); pixels are decoded
// once on load. A graphic is owned by whoever holds its pointer.
class TGraphic
{
public:
    virtual ~TGraphic() = default;
    TGraphic(const TGraphic &) = delete;
    TGraphic &operator=(const TGraphic &) = delete;

    // The class name the plan file stores ("TBitmap", "TJPEGImage", ...).
    virtual QString ClassName() const = 0;
    virtual std::unique_ptr<TGraphic> NewOfSameClass() const = 0;

    bool Empty() const { return FData.isEmpty(); }
    virtual int Width() const { return FImage.width(); }
    virtual int Height() const { return FImage.height(); }

    // The file form; raises EInvalidGraphic when the bytes are not a picture of this class.
    virtual void LoadFromBytes(const QByteArray &bytes) = 0;
    const QByteArray &SaveToBytes() const { return FData; }
    void LoadFromFile(const QString &fileName);
    // Reads the rest of the stream.
    void LoadFromStream(platform::rtl::TStream &stream);
    void SaveToStream(platform::rtl::TStream &stream) const;

    // Takes another graphic's picture: the same class takes its file bytes unchanged, any
    // other class converts the pixels into its own file form.
    void Assign(const TGraphic &source);
    // The pixels; a metafile, which cannot be drawn here, gives a white picture of its size.
    virtual QImage ToImage() const { return FImage; }

protected:
    TGraphic() = default;
    // Converts pixels into this class's file form.
    virtual void assignImage(const QImage &image) = 0;
    // Decodes bytes of the given format (nullptr: any) into FData and FImage.
    void loadRaster(const QByteArray &bytes, const char *format);
    void encodeRaster(const QImage &image, const char *format, int quality = -1);

    QByteArray FData;
    QImage FImage;
};

class TBitmapGraphic : public TGraphic
{
public:
    TBitmapGraphic() = default;
    QString ClassName() const override { return QStringLiteral("TBitmap"); }
    std::unique_ptr<TGraphic> NewOfSameClass() const override;
    void LoadFromBytes(const QByteArray &bytes) override;

protected:
    void assignImage(const QImage &image) override;
};

enum class TJPEGPerformance { jpBestQuality, jpBestSpeed };

class TJPEGImage : public TGraphic
{
public:
    TJPEGImage() = default;
    QString ClassName() const override { return QStringLiteral("TJPEGImage"); }
    std::unique_ptr<TGraphic> NewOfSameClass() const override;
    void LoadFromBytes(const QByteArray &bytes) override;

    // Quality used when pixels of another class are turned into JPEG.
    int CompressionQuality = 90;
    TJPEGPerformance Performance = TJPEGPerformance::jpBestQuality;

protected:
    void assignImage(const QImage &image) override;
};

class TPngImage : public TGraphic
{
public:
    TPngImage() = default;
    QString ClassName() const override { return QStringLiteral("TPngImage"); }
    std::unique_ptr<TGraphic> NewOfSameClass() const override;
    void LoadFromBytes(const QByteArray &bytes) override;

protected:
    void assignImage(const QImage &image) override;
};

// An enhanced or placeable Windows metafile, kept as bytes: this build cannot play it back.
// Its size comes from the file's header.
class TMetafile : public TGraphic
{
public:
    TMetafile() = default;
    QString ClassName() const override { return QStringLiteral("TMetafile"); }
    std::unique_ptr<TGraphic> NewOfSameClass() const override;
    void LoadFromBytes(const QByteArray &bytes) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    QImage ToImage() const override;

protected:
    // Raises EInvalidGraphic: pixels cannot become a metafile.
    void assignImage(const QImage &image) override;

private:
    int FWidth = 0;
    int FHeight = 0;
};

// Any other picture format the image readers know (GIF, TIFF, WebP, ...), kept as loaded.
class TWICImage : public TGraphic
{
public:
    TWICImage() = default;
    QString ClassName() const override { return QStringLiteral("TWICImage"); }
    std::unique_ptr<TGraphic> NewOfSameClass() const override;
    void LoadFromBytes(const QByteArray &bytes) override;

protected:
    // Pixels from another class are kept as PNG.
    void assignImage(const QImage &image) override;
};

// A new, empty graphic of the named class, or nullptr for a class this build does not know.
std::unique_ptr<TGraphic> NewGraphicOfClass(const QString &className);
// A new, empty graphic of the class whose file form the bytes start with (bitmap, JPEG,
// PNG, metafile; other readable formats as TWICImage), or nullptr.
std::unique_ptr<TGraphic> NewGraphicForContent(const QByteArray &bytes);
// Where the file form of a picture of the class starts inside data (its signature), or -1.
qsizetype FindGraphicSignature(const QString &className, const QByteArray &data);

} // namespace plan
