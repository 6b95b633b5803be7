/*
 * Supplies the inline help's topic list and pages as constant tables. Small helpers build the
 * single items, HelpPages strings them into pages and HelpTopicGroups lists the topics by step.
 * Numeric help IDs connect the tables: a page link and a topic with the same ID, such as 2001, ask
 * for the same target. Names are kept as bare pointers, so they must be literals or otherwise
 * outlive the tables.
 */
#include "sync/ui/SyncInlineHelpPages.h"

#include <cstring>

namespace synchronisation {

namespace {

using K = THelpItemKind;

// Like the other helpers that take just a key, this sets the kind and the key; Id stays 0, Name
// null and Hidden false through the defaults of THelpItem.
THelpItem caption(TSyncTextKey key)
{
    return { K::Caption, key };
}
THelpItem text(TSyncTextKey key)
{
    return { K::Paragraph, key };
}
THelpItem note(TSyncTextKey key)
{
    return { K::Note, key };
}
THelpItem subtitle(TSyncTextKey key)
{
    return { K::Subtitle, key };
}
// The key is that of a title on the same page, so a page with two pictures, such as the comparison
// page, uses a different key for each.
THelpItem picture(TSyncTextKey key)
{
    return { K::Picture, key };
}
THelpItem line()
{
    return { K::Separator };
}
// The arguments come in a different order from the members: link(1002, sHelpUsbTitle,
// "HelpTab01Toc01") becomes { Link, sHelpUsbTitle, 1002, "HelpTab01Toc01", false }.
THelpItem link(int id, TSyncTextKey key, const char *name = nullptr, bool hidden = false)
{
    return { K::Link, key, id, name, hidden };
}
// The 0 stands in the Id position only because the initialiser is positional and Name comes after
// Id.
THelpItem address(const char *name)
{
    return { K::Address, sHelpInsertedByProgram, 0, name };
}

// The network pages of both hosts: the same layout, their own address label and video link.
std::vector<THelpItem> networkPage(const char *addressName, const char *videoName, bool videoHidden)
{
    // The two address labels need different object names because both pages belong to the same
    // help. The SC page passes true for videoHidden, so its video link is marked hidden while the
    // rest of the page stays the same.
    return { caption(sHelpNetworkTitle), text(sHelpNetworkBroadcast), picture(sHelpNetworkTitle),
        text(sHelpNetworkStart), line(), subtitle(sHelpNetworkNotListedTitle),
        text(sHelpNetworkNotListed), text(sHelpNetworkAddComputer), address(addressName),
        picture(sHelpNetworkNotListedTitle), line(), link(2001, sHelpSelectTitle),
        link(3001, sHelpStartTitle), link(1500, sHelpVideo, videoName, videoHidden) };
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and pointers into it.
const std::vector<THelpPage> &HelpPages()
{
    // Items appear in the order written here. Kinds without a helper, SourceParagraph and
    // FormParagraph, are written out as { kind, key }.
    static const std::vector<THelpPage> pages = {
        { "HelpTabDatenquellen",
            { caption(sHelpSourceTitle), { K::SourceParagraph, sHelpSourceLong },
                picture(sHelpSourceTitle), line(), link(1002, sHelpUsbTitle, "HelpTab01Toc01"),
                link(1003, sHelpNetworkTitle, "HelpTab01Toc02"),
                link(1004, sHelpDropboxTitle, "HelpTab01Toc03") } },
        { "HelpTabUSB",
            { caption(sHelpUsbTitle), subtitle(sHelpIOSDevices), text(sHelpITunesRequired),
                link(6, sHelpITunesDownload, "HelpTab03HelpDownlod"), line(),
                subtitle(sHelpAndroidDevices), text(sHelpAndroidModes), line(),
                text(sHelpFirstConnect), text(sHelpUsbConnect), picture(sHelpUsbTitle), line(),
                link(2001, sHelpSelectTitle), link(3001, sHelpStartTitle),
                link(1500, sHelpVideo, "HelpTab03HelpLink") } },
        { "HelpTabNetzwerk", networkPage("LabelIP", "HelpTab02HelpLink", false) },
        { "HelpTabNetzwerkSC", networkPage("LabelIPSC", "HelpTab02SCHelpLink", true) },
        { "HelpTabDropBox",
            { caption(sHelpDropboxTitle), text(sHelpDropboxAdd), text(sHelpDropboxThen),
                subtitle(sHelpDropboxStartTitle), text(sHelpDropboxSteps),
                picture(sHelpDropboxTitle), line(), link(3, sHelpAppManual),
                link(2001, sHelpSelectTitle), link(3001, sHelpStartTitle) } },
        { "HelpTabSyncFile",
            { caption(sHelpMailTitle), text(sHelpFileOpen), text(sHelpFileAfterSelect),
                picture(sHelpMailTitle), line(), link(2001, sHelpSelectTitle),
                link(3001, sHelpStartTitle) } },
        { "HelpTabSelect",
            { caption(sHelpSelectTitle), text(sHelpSelectColumn), text(sHelpSelectAgain),
                picture(sHelpSelectTitle) } },
        { "HelpTabKontakte",
            { caption(sHelpContactsTitle), text(sHelpContactsWhere), picture(sHelpContactsTitle),
                note(sHelpContactsSimpleView) } },
        { "HelpTabKontakte2014",
            { caption(sHelpContactsTitle), { K::FormParagraph, sHelpContactsWhere } } },
        { "HelpTabStartSync",
            { caption(sHelpStartTitle), text(sHelpStartAfterSelect), picture(sHelpStartTitle) } },
        { "HelpTabAllgemein",
            { caption(sHelpImportant), text(sHelpOneVariant), text(sHelpAvoidReports) } },
        { "HelpTabCompare",
            { caption(sHelpCompareTitle), text(sHelpCompareIntro), text(sHelpCompareButton),
                picture(sHelpCompareTitle), subtitle(sHelpCompareSingle),
                text(sHelpCompareRowToggle), subtitle(sHelpCompareOverall),
                text(sHelpCompareAllToggles), subtitle(sHelpSave), text(sHelpCompareSave),
                picture(sHelpSave) } },
        { "HelpTabDeleteData",
            { caption(sHelpDeleteTitle), text(sHelpDeleteIntro), text(sHelpDeleteReason1),
                text(sHelpDeleteReason2), text(sHelpDeleteTracking) } },
        { "HelpTabInBearbeitung",
            { caption(sHelpInEditTitle), text(sHelpInEditMeaning), text(sHelpInEditPC),
                text(sHelpInEditNoSelect), text(sHelpInEditStale), text(sHelpInEditClientServer),
                text(sHelpInEditClose) } },
        { "HelpTabDropBoxNotSupported",
            { caption(sHelpDropboxTitle), text(sHelpDropboxDropped) } },
    };
    return pages;
}

// The trailing flags are positional: for a topic Bold, Hidden, DiaryOnly, for a group DiaryOnly,
// BoldCaption. So "false, false, true" marks a topic for the diary host only. As all are bool,
// swapping members in the header would change their meaning without a compile error.
const std::vector<THelpTopicGroup> &HelpTopicGroups()
{
    // The order of the entries counts, not the number in a name: TopicStep1Option2 has ID 1003 and
    // stands before TopicStep1Option3 with ID 1002.
    static const std::vector<THelpTopicGroup> groups = {
        { "TopicCaptionStep1", sStep1, "TopicGroupStep1",
            { { "TopicStep1Option1", 1001, sHelpSourceTitle },
                { "TopicStep1Option2", 1003, sHelpNetworkTitle },
                { "TopicStep1Option3", 1002, sHelpUsbTitle },
                { "TopicStep1Option4", 1004, sHelpDropboxTitle, false, false, true },
                { "TopicStep1Option5", 1005, sHelpMailTitle, false, false, true } } },
        { "TopicCaptionStep2", sStep2, "TopicGroupStep2",
            { { "TopicStep2Option1", 2001, sHelpSelectTitle },
                { "TopicStep2Option2", 2002, sHelpContactsTitle, false, false, true } } },
        { "TopicCaptionStep3", sStep3, "TopicGroupStep3",
            { { "TopicStep3Option1", 3001, sHelpStartTitle } } },
        { "TopicCaptionHelpLinks", sHelpOnlineDocs, "TopicGroupHelpLinks",
            { { "TopicHelpLinkApp", 3, sHelpAppManual },
                { "TopicHelpLinkSync", 2, sHelpDesktopManual, false, true } },
            true },
        { "TopicCaptionOthers", sTypeMiscellaneous, "TopicGroupOthers",
            { { "TopicOthersOption4", 4000, sHelpImportant, true },
                { "TopicOthersOption1", 4001, sHelpCompareTitle, false, false, true },
                { "TopicOthersOption3", 4003, sHelpInEditTitle, false, false, true },
                { "TopicOthersOption2", 4002, sHelpDeleteTitle } },
            false, true },
    };
    return groups;
}

// Matches the whole object name. These names must stay equal to those given in HelpPages; a link
// renamed there alone would no longer be recognised here.
bool IsDiaryOnlyLink(const char *Name)
{
    for (const char *diaryOnly : { "HelpTab02HelpLink", "HelpTab03HelpLink", "HelpTab01Toc03" }) {
        // Links built without a name carry null, which strcmp must not receive. The text is
        // compared because equal literals need not share one address.
        if (Name && std::strcmp(Name, diaryOnly) == 0)
            return true;
    }
    return false;
}

} // namespace synchronisation
