#pragma once

#include <QString>

// Texts of the main window's dialogs that the program's text tables do not hold, each with its
// German and English value; chosen by the current form language.
namespace checklists {

enum class MainTextId {
    Cancel,
    Close,
    Edit,
    LinkRoot,
    LinkNameTitle,
    LinkModeLink,
    LinkModeCopy,
    AboutRights,
    Count
};

QString MainFormText(MainTextId id);

} // namespace checklists
