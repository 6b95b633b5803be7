// The library's texts as the host drives them: the data kind byte and the language id the
// initialise exports pass on, then every text row and ribbon hint read back, and a text of the
// input put on a control the way the windows set their captions.
#include "../FuzzSupport.h"

#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/texts/SyncTextKey.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/texts/SyncTextTable.h"

#include <QLabel>

#include <cstring>

using namespace synchronisation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    if (size < 5)
        return 0;
    const auto dataType = TSyncAppDataType(data[0]);
    std::int32_t language = 0;
    std::memcpy(&language, data + 1, sizeof language);
    const QString text = fuzzsupport::Utf8Text(data + 5, size - 5);

    TSyncAppData::SetDataType(dataType);
    SetLanguage(language);
    FUZZ_CHECK(GetLanguage() == language);
    FUZZ_CHECK(
        GetLanguageCode() == (language == 1033 ? QStringLiteral("EN") : QStringLiteral("DE")));
    FUZZ_CHECK(!SyncText(sProductName).isEmpty());
    const TSyncTextSnapshot snapshot = SyncTexts();
    for (int key = 0; key < SyncTextCount; ++key)
        FUZZ_CHECK(snapshot.Text(TSyncTextKey(key)) == SyncText(TSyncTextKey(key)));
    for (int hint = 0; hint < SyncRibbonHintCount; ++hint)
        SyncRibbonHint(TSyncRibbonHint(hint));

    QLabel label(QStringLiteral("unchanged"));
    SetControlText(&label, text);
    if (text.isEmpty())
        FUZZ_CHECK(label.text() == QStringLiteral("unchanged"));
    else
        FUZZ_CHECK(!label.text().contains(u'\r') && label.text().size() <= text.size());
    return 0;
}
