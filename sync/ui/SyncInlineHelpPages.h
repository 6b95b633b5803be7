#pragma once

#include "sync/texts/SyncTextKey.h"

#include <vector>

namespace synchronisation {

// The contents of the inline help as data: the topic list and the pages, top to bottom.

enum class THelpItemKind {
    Caption, // the page's title
    Paragraph,
    Note, // a bold paragraph
    Subtitle, // a bold line that starts a section
    Picture,
    Separator,
    Link, // Id is the help ID
    Address, // the label that shows the computer's addresses
    SourceParagraph, // the data-source paragraph, short or long by host
    FormParagraph // German text that no language switch replaces
};

struct THelpItem
{
    THelpItemKind Kind;
    TSyncTextKey Key = sProductName; // unused for pictures and separators
    int Id = 0;
    const char *Name = nullptr; // object name; generated when null
    bool Hidden = false;
};

struct THelpPage
{
    const char *Sheet;
    std::vector<THelpItem> Items;
};

struct THelpTopic
{
    const char *Name;
    int Id;
    TSyncTextKey Key;
    bool Bold = false;
    bool Hidden = false;
    bool DiaryOnly = false;
};

struct THelpTopicGroup
{
    const char *CaptionName;
    TSyncTextKey CaptionKey;
    const char *GroupName;
    std::vector<THelpTopic> Topics;
    bool DiaryOnly = false;
    bool BoldCaption = false;
};

const std::vector<THelpPage> &HelpPages();
const std::vector<THelpTopicGroup> &HelpTopicGroups();
// The links inside pages that concern the construction-diary host only.
bool IsDiaryOnlyLink(const char *Name);

} // namespace synchronisation
