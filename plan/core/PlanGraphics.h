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
// came, so saving gives them back unchanged (a JPEG is never re-encoded), also when their
// pixels cannot be decoded. Loading reads the header only; the pixels are decoded on first
// use under the picture allocation bound (platform/pictures), and a picture too large for it
// is decoded reduced, towards the size it is shown at. A graphic is owned by whoever holds its
// pointer and used by one thread at a time.
class TGraphic
{
public:
    // Pictures up to this many pixels are always decoded whole for showing.
    static constexpr qint64 WholeDecodePixels = qint64(4) * 1024 * 1024;

    virtual ~TGraphic() = default;
    TGraphic(const TGraphic &) = delete;
    TGraphic &operator=(const TGraphic &) = delete;

    // The class name the plan file stores ("TBitmap", "TJPEGImage", ...).
    virtual QString ClassName() const = 0;
    virtual std::unique_ptr<TGraphic> NewOfSameClass() const = 0;

    bool Empty() const { return FData.isEmpty(); }
    // The size the picture's header announces.
    virtual int Width() const { return FSize.width(); }
    virtual int Height() const { return FSize.height(); }

    // The file form; raises EInvalidGraphic when the bytes do not begin with a readable header
    // of this class.
    virtual void LoadFromBytes(const QByteArray &bytes) = 0;
    const QByteArray &SaveToBytes() const { return FData; }
    void LoadFromFile(const QString &fileName);
    // Reads the rest of the stream.
    void LoadFromStream(platform::rtl::TStream &stream);
    void SaveToStream(platform::rtl::TStream &stream) const;

    // Takes another graphic's picture: the same class takes its file bytes unchanged, any
    // other class converts the pixels into its own file form.
    void Assign(const TGraphic &source);
    // Takes the pixels, converted into this class's file form.
    void AssignImage(const QImage &image) { assignImage(image); }
    // The pixels at the picture's size; a picture above the pixel bound at a reduced size
    // within it. Null when the bytes cannot be decoded.
    virtual QImage ToImage() const;
    // The pixels for showing the picture at about Shown pixels: the whole decoded picture
    // when it has at most WholeDecodePixels or is at most twice as large as shown, else a
    // decode reduced towards Shown (not smaller where the reader can reduce, never larger
    // than the picture), kept until another size is asked for. Null when undecodable.
    virtual QImage ImageForSize(QSize Shown) const;

protected:
    TGraphic() = default;
    // Converts pixels into this class's file form.
    virtual void assignImage(const QImage &image) = 0;
    // Keeps bytes of the given format (nullptr: any) whose header gives a size; raises
    // EInvalidGraphic otherwise. The pixels are decoded later.
    void loadRaster(const QByteArray &bytes, const char *format);
    void encodeRaster(const QImage &image, const char *format, int quality = -1);
    // The reader's format for decoding (nullptr: by content).
    virtual const char *rasterFormat() const { return nullptr; }

    QByteArray FData;
    QSize FSize;
    // The decoded pixels (FDecoded: decoding was tried), and the last reduced decode.
    mutable QImage FImage;
    mutable bool FDecoded = false;
    mutable QImage FReduced;
    mutable QSize FReducedFor;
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
    const char *rasterFormat() const override { return "BMP"; }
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
    const char *rasterFormat() const override { return "JPEG"; }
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
    const char *rasterFormat() const override { return "PNG"; }
};

// An enhanced or placeable Windows metafile, kept as bytes and played through the metafile
// reader of platform/pictures. Its size comes from the file's header (at most
// MaxMetafileSide a side); one the reader refuses has no pixels.
class TMetafile : public TGraphic
{
public:
    TMetafile() = default;
    QString ClassName() const override { return QStringLiteral("TMetafile"); }
    std::unique_ptr<TGraphic> NewOfSameClass() const override;
    void LoadFromBytes(const QByteArray &bytes) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // The metafile drawn on white at its size; a white picture when the reader refuses it.
    QImage ToImage() const override;
    // The metafile drawn on white at Shown, at most MaxMetafileSide a side; null when refused.
    QImage ImageForSize(QSize Shown) const override;

protected:
    // Raises EInvalidGraphic: pixels cannot become a metafile.
    void assignImage(const QImage &image) override;

private:
    int FWidth = 0;
    int FHeight = 0;
};

// The longest side a metafile is taken to have.
constexpr int MaxMetafileSide = 8192;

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
