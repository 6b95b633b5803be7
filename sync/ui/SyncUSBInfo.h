#pragma once

#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncPictures.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace synchronisation {

// The reminder before the device database of a USB-connected phone is loaded: close the
// mobile app and leave it closed while the synchronisation runs. The caller sets DeviceType,
// shows the window modally and frees it.
class TSyncUSBInfo : public QDialog
{
public:
    explicit TSyncUSBInfo(QWidget *parent = nullptr);
    ~TSyncUSBInfo() override;

    void TranslateElements();
    void Button1Click();

    TSyncDeviceType DeviceType = syncDeviceDroid;

    QFrame *Panel1 = nullptr;
    QLabel *LabelCaption = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QFrame *Panel7 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *cxImage1 = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *Button1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *Label5 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TTranslateHandler FTranslateHandler;
};

} // namespace synchronisation
