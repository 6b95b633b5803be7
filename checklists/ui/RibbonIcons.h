#pragma once

#include <QIcon>

namespace checklists {

// The main window's ribbon icons: simple vector glyphs painted at whatever size a button
// asks for, so that building the ribbon decodes no pictures.
enum class RibbonGlyph {
    DesignMode,
    ProjectMode,
    New,
    Edit,
    Folder,
    List,
    Open,
    Delete,
    Save,
    Print,
    Insert,
    Hide,
    Properties,
    Up,
    Down,
    Options,
    Backup,
    Sync,
    Pictures,
    Support,
    Help,
    Info,
    Manual,
};

QIcon RibbonIcon(RibbonGlyph Glyph);

} // namespace checklists
