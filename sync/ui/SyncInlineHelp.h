#pragma once

#include "sync/texts/SyncLanguage.h"
#include "sync/texts/SyncTextKey.h"

#include <QString>
#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QScrollArea;
class QSplitter;
class QStackedWidget;

namespace synchronisation {

class TSyncHelpLinkLabel;

// The library's short help: a topic list at the left, one help page at a time at the right.
// Each topic and each link carries a help ID; HelpLink turns an ID into a page, a web page
// opened after the user's confirmation, or a note that the ID has no page.
class TSyncInlineHelp : public QWidget
{
public:
    explicit TSyncInlineHelp(QWidget *parent = nullptr);
    ~TSyncInlineHelp() override;

    void HelpLink(int ID);
    // Opens an http or https address in the browser once the user agreed; any other address
    // is refused.
    void HttpLink(const QString &Url);
    void ShowHelpSheet(QWidget *Sheet);
    void FillIPAddressLabel(QLabel *Label);
    void TranslateElements();

    // A sheet or control by its object name (nullptr when there is none).
    QWidget *Sheet(const QString &Name) const;
    template <typename T> T *Control(const QString &Name) const { return findChild<T *>(Name); }

    QScrollArea *HelpScrollBox1 = nullptr;
    QSplitter *cxSplitter1 = nullptr;
    QStackedWidget *HelpTabs = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *LabelIP = nullptr;
    QLabel *LabelIPSC = nullptr;

private:
    struct TTextBinding
    {
        QWidget *Control;
        TSyncTextKey Key;
    };

    void BuildTopicList();
    void BuildPages();
    QScrollArea *ScrollBox(QWidget *content);
    TSyncHelpLinkLabel *NewLink(const QString &Name, int Tag, TSyncTextKey Key, QWidget *parent);
    void OnHelpLink(TSyncHelpLinkLabel *Sender);
    void CheckBox1Click();

    std::vector<TTextBinding> FTexts;
    QLabel *FSourceParagraph = nullptr;
    TTranslateHandler FTranslateHandler;
};

} // namespace synchronisation
