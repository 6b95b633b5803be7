#pragma once

#include "checklists/model/CheckListNode.h"

#include <QImage>

#include <functional>
#include <memory>

namespace checklists {

// A picture attached to a row: a row of item type citImage hanging under the row it belongs
// to, stored in table Images with the picture file and a PNG icon. A new picture row owns the
// two prepared files in the temporary folder and deletes them when it is destroyed.
class TCheckListBildNode : public TCheckListNode
{
public:
    TCheckListBildNode() = default;
    // Deletes the owned temporary files (only files inside TempPath; failures are logged).
    ~TCheckListBildNode() override;

    // A new picture row from prepared files; the node must already hang under its row. An
    // icon that is missing or no PNG gives a row without icon.
    void Init(TListInfos *ListInfos, const QString &FilePath, const QString &IconPath,
        const QString &OriginalFileName, TListLayout *Layout);

    bool GetIsChanged() const override;
    void Clear() override;
    // Reads the current Images record of Query; DataQuery is not used. An icon that is no
    // PNG reads as no icon (logged).
    void Load(
        db::TDatabaseQuery &Query, db::TDatabaseQuery *DataQuery, TListInfos *ListInfos) override;
    void Save(platform::rtl::TDateTime Changed) override;
    std::function<void()> SavePoint() override;

    // The full picture (from the temporary file, else from the record); none when neither
    // exists.
    std::unique_ptr<QImage> GetImage() const;
    // The picture decoded at most at the size Bound gives for its own size (the aspect
    // ratio kept, never enlarged; an invalid size decodes it whole). FullSize, when given,
    // receives the picture's own size. The stored picture is not changed.
    using TImageBound = std::function<QSize(const QSize &FullSize)>;
    std::unique_ptr<QImage> GetImage(const TImageBound &Bound, QSize *FullSize = nullptr) const;

    bool IsFileChanged() const { return FIsChangedFile; }
    const QString &FileName() const { return FFileName; }
    const QImage &Icon() const { return FIcon; }
    bool HasIcon() const { return !FIcon.isNull(); }
    platform::rtl::TDateTime CreatedFileTime() const { return FCreatedFile; }
    platform::rtl::TDateTime ChangedFileTime() const { return FChangedFile; }
    const QString &FileTempPath() const { return FFileTempPath; }
    const QString &IconTempPath() const { return FIconTempPath; }

private:
    bool FIsChangedFile = false;
    platform::rtl::TDateTime FCreatedFile = 0;
    platform::rtl::TDateTime FChangedFile = 0;
    QString FFileName;
    QString FFileTempPath;
    QString FIconTempPath;
    QImage FIcon;
};

// Column positions of the list page's picture query.
namespace imagecol {
inline constexpr int ID = 0;
inline constexpr int UniqueID = 1;
inline constexpr int ParentID = 2;
inline constexpr int LayoutID = 3;
inline constexpr int ListID = 4;
inline constexpr int FillID = 5;
inline constexpr int Sort = 6;
inline constexpr int Name = 7;
inline constexpr int Text = 8;
inline constexpr int Icon = 9;
inline constexpr int State = 10;
inline constexpr int CreatedFile = 11;
inline constexpr int CreatedData = 12;
inline constexpr int ChangedFile = 13;
inline constexpr int ChangedData = 14;
inline constexpr int ChangedSort = 15;
inline constexpr int CopyState = 16;
inline constexpr int HighlightBack = 17;
} // namespace imagecol

// Deletes a temporary file when it lies inside TempPath; answers whether it was deleted.
// Never raises: a file outside TempPath is left alone, a failure is logged.
bool deleteTempFile(const QString &FilePath) noexcept;

} // namespace checklists
