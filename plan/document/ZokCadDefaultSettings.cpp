// The default-option records' "use" flags switched off while a plan is read and put back
// afterwards.
#include "plan/document/ZokCad.h"

namespace plan {

// The records whose UseOptions flag makes new shapes take the user's defaults, with the
// backup field of each.
#define ZOK_DEFAULT_OPTION_RECORDS(X)                                                              \
    X(DefaultPenOptions, bu_DefaultPenOptions)                                                     \
    X(DefaultEscapeAreaOptions, bu_DefaultEscapeAreaOptions)                                       \
    X(DefaultArrowOptions, bu_DefaultArrowOptions)                                                 \
    X(DefaultBrushOptions, bu_DefaultBrushOptions)                                                 \
    X(DefaultLineWidthOptions, bu_DefaultLineWidthOptions)                                         \
    X(DefaultLineStyleOptions, bu_DefaultLineStyleOptions)                                         \
    X(DefaultSchraffurOptions, bu_DefaultSchraffurOptions)                                         \
    X(DefaultStairwayOptions, bu_DefaultStairwayOptions)                                           \
    X(DefaultWindowOptions, bu_DefaultWindowOptions)                                               \
    X(DefaultDoorOptions, bu_DefaultDoorOptions)                                                   \
    X(DefaultWallOptions, bu_DefaultWallOptions)                                                   \
    X(DefaultFontOptions, bu_DefaultFontOptions)                                                   \
    X(DefaultPatternGridOptions, bu_DefaultPatternGridOptions)                                     \
    X(DefaultDimensionOptions, bu_DefaultDimensionOptions)                                         \
    X(DefaultFillOptions, bu_DefaultFillOptions)                                                   \
    X(DefaultLineArrowOptions, bu_DefaultLineArrowOptions)                                         \
    X(DefaultEscapeRouteOptions, bu_DefaultEscapeRouteOptions)                                     \
    X(DefaultDirectionArrowOptions, bu_DefaultDirectionArrowOptions)                               \
    X(DefaultGraphicObjectOptions, bu_DefaultImageOptions)                                         \
    X(DefaultMiscOptions, bu_DefaultMiscOptions)                                                   \
    X(DefaultArcOptions, bu_DefaultArcOptions)                                                     \
    X(DefaultBSPropertiesOptions, bu_DefaultBSPropertiesOptions)

// Must be paired with RestoreDefaultSettings, also when reading fails, or the flags stay off. The
// depth counts open reads: the outermost raises it from 0 to 1 and saves, a nested one raises it
// to 2 and returns without touching a flag.
void TZokCad::BackUpDefaultSettings()
{
    // A read inside a read (a referenced plan while a plan loads) must not save the flags
    // the outer read has already switched off.
    if (FBackUpDepth++ > 0)
        return;
// The flag has to be saved before it is cleared, or the backup would hold false for each record.
#define ZOK_BACKUP(record, field)                                                                  \
    FBackUpDefaultSettings.field = record.UseOptions;                                              \
    record.UseOptions = false;
    // Both methods expand the same list, so a record added there, with its backup field, is saved,
    // switched off and put back without further changes.
    ZOK_DEFAULT_OPTION_RECORDS(ZOK_BACKUP)
#undef ZOK_BACKUP
}

void TZokCad::RestoreDefaultSettings()
{
    // Leaving a nested read only lowers the depth, say from 2 to 1, and the flags stay off for the
    // outer read that is still running.
    if (FBackUpDepth > 1) {
        --FBackUpDepth;
        return;
    }
    // Setting zero, not subtracting, keeps the depth from going negative. The saved flags are
    // written back from here on without a further check, so a backup must have been made before.
    FBackUpDepth = 0;
// Only the use flag is written back; changes made to a record's other values in the meantime stay.
#define ZOK_RESTORE(record, field) record.UseOptions = FBackUpDefaultSettings.field;
    ZOK_DEFAULT_OPTION_RECORDS(ZOK_RESTORE)
#undef ZOK_RESTORE
}

#undef ZOK_DEFAULT_OPTION_RECORDS

} // namespace plan
