#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace db {

// Where a TFormSaver keeps its values.
enum TSaveType { stIni = 0, stReg = 1 };

// Keeps the size, position and window state of top-level windows, one entry per window
// named after its objectName(): a section of an ini file ("Height", "Width", "PosX", "PosY",
// "WindowState"; sizes independent of the screen's DPI) or a registry key below
// HKEY_CURRENT_USER (sizes in pixels). The saver does not own the windows.
class TFormSaver
{
public:
    // pStrPath: the ini file (stIni) or the registry key path below HKEY_CURRENT_USER (stReg).
    // DefaultSettings starts true when that file or key does not exist yet.
    TFormSaver(const QString &pStrPath, TSaveType pSaveType);
    virtual ~TFormSaver() = default;

    // Writes the window's five values; the file or key is created when missing. Errors of
    // the ini file or the registry propagate.
    void SaveFormState(QWidget *pFrm);
    // Restores what SaveFormState wrote; does nothing while DefaultSettings is true or when
    // nothing is stored for the window. A position is taken only when it lies inside the
    // virtual desktop; a window is never restored minimised.
    void LoadFormState(QWidget *pFrm);

    bool DefaultSettings() const { return prBlnDefaultSettings; }
    void SetDefaultSettings(bool Value) { prBlnDefaultSettings = Value; }

protected:
    // The window's DPI divided by 96.
    virtual double FormScale(const QWidget *pFrm) const;
    // The rectangle that all screens together cover.
    virtual QRect VirtualDesktop() const;

private:
    struct StoredState;
    void apply(QWidget *pFrm, const StoredState &state, double scale, bool clientWidth);

    bool prBlnDefaultSettings = true;
    TSaveType prSaveType;
    QString prStrPath;
};

} // namespace db
