#pragma once

#include <QString>

#include <functional>
#include <memory>

// The picture component: what the synchronisation library asks of whatever makes previews of
// pictures and turns them upright. A component offers up to three entry forms; the library
// binds the richest one it offers (advanced, then plain, then the bare scaling function).
namespace platform::pictures {

// Scaling: writes a preview of Source to Destination whose longer side is Size pixels;
// 0 on success, any other value on failure. Rotating: turns the file upright according to
// its EXIF orientation and rewrites it; true when the file was rotated and rewritten.
class IPictureAdvanced
{
public:
    virtual ~IPictureAdvanced() = default;
    virtual int Scale(const QString &Source, const QString &Destination, int Size) = 0;
    virtual bool Rotate(const QString &FilePath) = 0;
};

// The older entry form: scaling only.
class IPicturePlain
{
public:
    virtual ~IPicturePlain() = default;
    virtual int Scale(const QString &Source, const QString &Destination, int Size) = 0;
};

using TScaleFunction = std::function<int(const QString &, const QString &, int)>;

// A component and its entry forms. Each getter answers nothing when the component lacks that
// form, or when the form hands out nothing.
class IPictureComponent
{
public:
    virtual ~IPictureComponent() = default;
    virtual std::shared_ptr<IPictureAdvanced> GetAdvancedInterface() { return nullptr; }
    virtual std::shared_ptr<IPicturePlain> GetPlainInterface() { return nullptr; }
    virtual TScaleFunction GetScaleFunction() { return {}; }
};

// The component built into the product: previews as PNG by the thumbnail rule, rotation
// lossless where the JPEG's size allows, else re-encoded.
std::shared_ptr<IPictureComponent> BuiltInPictureComponent();

} // namespace platform::pictures
