#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/texts/Language.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace checklists {

class TCheckListItemTree;
class TMainForm;
class TStruktureItemNode;

// The dialog in which the user picks the design a new filled list of a project is made from,
// names the list and chooses whether it stays linked to the design or holds its own copy.
// Created once by the main window and reused; each showing rebuilds its tree from the main
// window's design tree, which frees the copies of the last showing: no page or command keeps
// one of them, they look the main tree's node up by ID.
class TLinkForm : public QDialog
{
    Q_OBJECT
public:
    // The modal result of a dialog closed because a node was opened from it.
    static constexpr int ResultClose = 8;

    explicit TLinkForm(TMainForm *Main);
    ~TLinkForm() override;

    // True when the user confirmed with OK and a design is chosen. ReferenceID is the folder
    // or project the new list goes into (its name must be free there).
    bool ShowModal(bool LinkPanel, int64_t ReferenceID);

    TCheckListItemTree *Tree() const { return FTree; }
    TStruktureItemNode *Root() const { return FRoot; }
    TStruktureItemNode *Selected() const { return FSelected; }
    TCopyState LinkMode() const;
    QString LinkName() const;

    QLineEdit *LinkNameEdit() const { return FLinkNameEdit; }
    QComboBox *LinkTypeEdit() const { return FLinkTypeEdit; }
    QPushButton *ButtonAccept() const { return FButtonAccept; }

    // Takes the tree's focused node as the chosen design when it is one, and names the list.
    void OnTreeFocusNode();
    void ButtonAcceptClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Translate();
    void TreeDblClick();

    TMainForm *FMain;
    int64_t FReferenceID = 0;
    TCheckListItemTree *FTree = nullptr;
    TStruktureItemNode *FRoot = nullptr;
    TStruktureItemNode *FSelected = nullptr;
    bool FHasName = false;
    QString FOldName;

    QLabel *FHeaderText;
    QWidget *FLinkPanel;
    QLabel *FNameTitle;
    QLineEdit *FLinkNameEdit;
    QComboBox *FLinkTypeEdit;
    QLabel *FLabelText;
    QWidget *FPanelTree;
    QWidget *FFooter;
    QPushButton *FButtonAccept;
    QPushButton *FButtonCancel;
    QWidget *FFooterManage;
    QPushButton *FButtonClose;
    QPushButton *FButtonEdit;
    QPushButton *FButtonInsert;
    TTranslateHandler FTranslateHandler;
};

} // namespace checklists
