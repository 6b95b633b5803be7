// The data files of a diary's Dropbox folder: rubric files in both forms, data files with an
// owner record, 2014 minutes in both forms, form-report files and record streams. The first
// byte picks the reader; any failure must be the format error and leave the record cache
// empty and refused.
#include "../FuzzSupport.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncVarnokType.h"

#include <memory>

using namespace synchronisation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool registered = [] {
        RegisterVarnokDataInfos();
        return true;
    }();
    (void)registered;
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    platform::rtl::TMemoryStream stream(fuzzsupport::Bytes(data + 1, size - 1));
    try {
        switch (data[0] % 7) {
        case 0:
            formats.ReadRubricFile(stream, vkWitterung, vkBild);
            break;
        case 1:
            formats.ReadRubricFile(stream, vkBautenstand, vkBild);
            break;
        case 2: {
            TSyncFullTalk2017 talk;
            formats.ReadDataFile(stream, vkTalkItem2017, vkTalkBild2017, &talk, dbxTagTalk2017);
            break;
        }
        case 3: {
            TSyncFullMVMangel defect;
            formats.ReadDataFile(stream, vkMVMarker, vkMVBild, &defect, dbxTagMVMangel);
            break;
        }
        case 4: {
            TSyncFullTalk2014 talk;
            formats.ReadTalk2014File(stream, talk);
            break;
        }
        case 5:
            formats.ReadFormReportFile(stream);
            break;
        default: {
            TSyncFullRepo report;
            formats.ReadRecordStream(stream, report);
            break;
        }
        }
    } catch (const EDropBoxFormatException &) {
        FUZZ_CHECK(cache.IsEmpty());
        return 0;
    }
    // What was read is written again; a record value that no writer can hold (a date of a
    // field out of range) may fail that write, but only with an error.
    if (!cache.IsEmpty()) {
        try {
            formats.WriteDataFile(nullptr, 0, true);
        } catch (const platform::rtl::Exception &) {
        }
    }
    return 0;
}
