/*
 * Writes five integers per window to an ini file or the registry and turns them back into a size,
 * a position and a window state. Both load paths first gather the numbers in a StoredState, and
 * only apply touches the window. Ini sizes are divided by the DPI scale on saving and multiplied
 * by it on loading, while registry sizes stay in pixels. The stored height is that of the frame in
 * both stores, but the stored width is the client width in the ini file and the frame width in the
 * registry.
 */
#include "db/FormSaver.h"

#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/MathUtils.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace db {

namespace {

// Saving and loading share these names in both stores, so a renamed key no longer finds the values
// already stored.
const QString KeyHeight = QStringLiteral("Height");
const QString KeyWidth = QStringLiteral("Width");
const QString KeyPosX = QStringLiteral("PosX");
const QString KeyPosY = QStringLiteral("PosY");
const QString KeyWindowState = QStringLiteral("WindowState");

constexpr int StateNormal = 0;
constexpr int StateMinimised = 1;
constexpr int StateMaximised = 2;

int windowStateCode(const QWidget *w)
{
    // Tested first, so a window that is both minimised and maximised is stored as minimised.
    if (w->isMinimized())
        return StateMinimised;
    if (w->isMaximized())
        return StateMaximised;
    return StateNormal;
}

QString registryKey(const QString &path, const QWidget *w)
{
    return path + QLatin1Char('\\') + w->objectName();
}

// Rounds to whole pixels. At a scale of 1.25, a height of 301 is stored as 241 (240.8 rounded) and
// comes back as 301 (301.25 rounded).
int scaled(int value, double factor)
{
    return int(platform::rtl::Round(value * factor));
}

} // namespace

// Values read for one window; an empty one leaves that part of the window as it is.
struct TFormSaver::StoredState
{
    std::optional<int> Height, Width, PosX, PosY, WindowState;
};

TFormSaver::TFormSaver(const QString &pStrPath, TSaveType pSaveType)
    : prSaveType(pSaveType)
    , prStrPath(pStrPath)
{
    // Checked once, here: a later save does not change the flag, and loading stays switched off
    // until SetDefaultSettings(false) is called.
    if (prSaveType == stIni)
        prBlnDefaultSettings = !QFileInfo::exists(prStrPath);
    else
        prBlnDefaultSettings
            = !platform::registry::TRegistry(platform::registry::TRootKey::HKEY_CURRENT_USER, true)
                   .KeyExists(prStrPath);
}

double TFormSaver::FormScale(const QWidget *pFrm) const
{
    return pFrm->logicalDpiX() / 96.0;
}

QRect TFormSaver::VirtualDesktop() const
{
    // Starts as a null rectangle, which united ignores, so the origin is not added to the result.
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    return desktop;
}

void TFormSaver::SaveFormState(QWidget *pFrm)
{
    const QRect frame = pFrm->frameGeometry();
    const int state = windowStateCode(pFrm);
    if (prSaveType == stIni) {
        const double scale = FormScale(pFrm);
        platform::ini::TMemIniFile ini(prStrPath);
        const QString section = pFrm->objectName();
        ini.WriteInteger(section, KeyHeight, scaled(frame.height(), 1.0 / scale));
        ini.WriteInteger(section, KeyWidth, scaled(pFrm->width(), 1.0 / scale));
        ini.WriteInteger(section, KeyPosX, frame.x());
        ini.WriteInteger(section, KeyPosY, frame.y());
        ini.WriteInteger(section, KeyWindowState, state);
        ini.UpdateFile();
        return;
    }
    platform::registry::TRegistry reg(platform::registry::TRootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKey(registryKey(prStrPath, pFrm), true))
        throw platform::registry::ERegistryException(
            QStringLiteral("Failed to create key %1").arg(registryKey(prStrPath, pFrm)));
    reg.WriteInteger(KeyHeight, frame.height());
    reg.WriteInteger(KeyWidth, frame.width());
    reg.WriteInteger(KeyPosX, frame.x());
    reg.WriteInteger(KeyPosY, frame.y());
    reg.WriteInteger(KeyWindowState, state);
}

void TFormSaver::LoadFormState(QWidget *pFrm)
{
    if (prBlnDefaultSettings)
        return;
    StoredState state;
    if (prSaveType == stIni) {
        const platform::ini::TMemIniFile ini(prStrPath);
        const QString section = pFrm->objectName();
        if (!ini.SectionExists(section))
            return;
        // Tells a missing key from a stored 0, so an incomplete section restores only the parts it
        // has.
        auto read = [&](const QString &key) -> std::optional<int> {
            if (!ini.ValueExists(section, key))
                return std::nullopt;
            return ini.ReadInteger(section, key, 0);
        };
        state = { read(KeyHeight), read(KeyWidth), read(KeyPosX), read(KeyPosY),
            read(KeyWindowState) };
        apply(pFrm, state, FormScale(pFrm), true);
        return;
    }
    platform::registry::TRegistry reg(platform::registry::TRootKey::HKEY_CURRENT_USER, true);
    if (!reg.OpenKeyReadOnly(registryKey(prStrPath, pFrm)))
        return;
    // Every value must be there: a missing one raises before the window is touched.
    state = { reg.ReadInteger(KeyHeight), reg.ReadInteger(KeyWidth), reg.ReadInteger(KeyPosX),
        reg.ReadInteger(KeyPosY), reg.ReadInteger(KeyWindowState) };
    apply(pFrm, state, 1.0, false);
}

void TFormSaver::apply(QWidget *pFrm, const StoredState &state, double scale, bool clientWidth)
{
    const QRect frame = pFrm->frameGeometry();
    // The stored frame sizes include the border and title bar, but resize takes the client size.
    // With a frame of 816 x 639 around a client area of 800 x 600, the extras are 16 and 39, and a
    // stored frame height of 639 becomes 600 again.
    const int frameExtraW = frame.width() - pFrm->width();
    const int frameExtraH = frame.height() - pFrm->height();

    // Sizes: a missing or negative value keeps the current size.
    int height = pFrm->height();
    if (state.Height && *state.Height >= 0)
        height = scaled(*state.Height, scale) - frameExtraH;
    int width = pFrm->width();
    if (state.Width && *state.Width >= 0)
        width = clientWidth ? scaled(*state.Width, scale) : *state.Width - frameExtraW;
    pFrm->resize(width, height);

    // Position: taken only when it lies inside the virtual desktop (its left and top edge
    // themselves excluded); from now on the window is placed where we put it.
    const QRect desktop = VirtualDesktop();
    // Each coordinate is judged alone, so a rejected x keeps the current one while the stored y
    // may still be used. On a single 1920 pixel wide screen starting at 0, x is taken from 1 to
    // 1919.
    int x = frame.x();
    if (state.PosX && *state.PosX > desktop.left()
        && *state.PosX < desktop.left() + desktop.width())
        x = *state.PosX;
    int y = frame.y();
    if (state.PosY && *state.PosY > desktop.top() && *state.PosY < desktop.top() + desktop.height())
        y = *state.PosY;
    pFrm->move(x, y);

    if (state.WindowState) {
        // Only the minimised and maximised flags are changed; others, such as full screen, stay.
        // The minimised code matches neither branch and leaves the state alone.
        const Qt::WindowStates current = pFrm->windowState();
        if (*state.WindowState == StateNormal)
            pFrm->setWindowState(current & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        else if (*state.WindowState == StateMaximised)
            pFrm->setWindowState((current & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    }
}

} // namespace db
