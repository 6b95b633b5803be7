#pragma once

#include <QString>
#include <QStringList>

namespace plan {

// What the host learns of the layouts of the last imported CAD drawing, and the layout it
// asks for by name. The plan control owns one; the CAD import fills it.
class TDXFImportLayoutInfo
{
public:
    // Empties the list and the imported layout's name and resets the result; the enforced
    // name stays.
    void Clear()
    {
        FLayoutList.clear();
        FLayout.clear();
        FEnForceimport_LayoutResult = false;
    }
    void AddLayout(const QString &ALayout) { FLayoutList.append(ALayout); }

    const QStringList &LayoutList() const { return FLayoutList; }
    void SetLayoutList(const QStringList &AValue) { FLayoutList = AValue; }
    const QString &Layout() const { return FLayout; }
    void SetLayout(const QString &AValue) { FLayout = AValue; }
    const QString &EnForceImport_LayoutName() const { return FEnForceImport_LayoutName; }
    void SetEnForceImport_LayoutName(const QString &AValue) { FEnForceImport_LayoutName = AValue; }
    bool EnForceimport_LayoutResult() const { return FEnForceimport_LayoutResult; }
    void SetEnForceimport_LayoutResult(bool AValue) { FEnForceimport_LayoutResult = AValue; }

private:
    QStringList FLayoutList; // the drawing's layouts in its order
    QString FLayout; // the layout that was imported
    QString FEnForceImport_LayoutName; // set by the host, kept across imports
    bool FEnForceimport_LayoutResult = false; // the enforced name was found
};

} // namespace plan
