#pragma once

#include <QString>

#include <memory>

namespace platform::pictures {
class IPictureComponent;
}

// The library's binding of the picture component: previews of pictures that reach the host
// from a device, and pictures turned upright by their EXIF orientation. The component offers
// up to three entry forms; the richest one it offers is bound (advanced, plain, function).
// The binding is process-wide; every operation may be called from any thread.
namespace synchronisation {

// Binds the built-in picture component. The two folders are where the host keeps its outside
// libraries; the built-in component needs neither, so the result is always true.
bool InitPictureDll(const QString &FirstFolder, const QString &SecondFolder);
// Binds the first entry form the component offers: the advanced interface, else the plain
// interface, else the scaling function. False when it offers none (the component is kept
// until FreePictureDll all the same) or when Component is empty.
bool LoadPictureDll(std::shared_ptr<platform::pictures::IPictureComponent> Component);
// A preview of Source at Destination whose longer side is Size; true when the component
// answered 0. Without a bound form, or when the component raised, the reason is logged and
// the result is false.
bool GetScaledPicture(const QString &Source, const QString &Destination, int Size);
// Turns the file upright; true when it was rotated and rewritten. False without the advanced
// interface, or when the component raised (logged).
bool GetRotatedPicture(const QString &FilePath);
// Forgets every bound form and the component.
void FreePictureDll();

} // namespace synchronisation
