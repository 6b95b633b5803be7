#pragma once

#include "sync/devices/DroidPortable.h"

#include <libmtp.h>

#include <QMap>

#include <memory>
#include <mutex>

// Phones over libmtp as portable devices. The storages are the children of the top object
// "DEVICE"; every other object is named "o<storage>/<handle>". libmtp is reached through a
// table of its functions, so that the tests can script a device.
namespace synchronisation {

struct TMtpFunctions
{
    void (*Init)(void);
    LIBMTP_error_number_t (*Detect_Raw_Devices)(LIBMTP_raw_device_t **, int *);
    LIBMTP_mtpdevice_t *(*Open_Raw_Device_Uncached)(LIBMTP_raw_device_t *);
    void (*Release_Device)(LIBMTP_mtpdevice_t *);
    char *(*Get_Serialnumber)(LIBMTP_mtpdevice_t *);
    char *(*Get_Friendlyname)(LIBMTP_mtpdevice_t *);
    char *(*Get_Modelname)(LIBMTP_mtpdevice_t *);
    int (*Get_Storage)(LIBMTP_mtpdevice_t *, int const);
    LIBMTP_file_t *(*Get_Files_And_Folders)(LIBMTP_mtpdevice_t *, uint32_t const, uint32_t const);
    LIBMTP_file_t *(*Get_Filemetadata)(LIBMTP_mtpdevice_t *, uint32_t const);
    void (*destroy_file_t)(LIBMTP_file_t *);
    uint32_t (*Create_Folder)(LIBMTP_mtpdevice_t *, char *, uint32_t, uint32_t);
    int (*Send_File_From_Handler)(LIBMTP_mtpdevice_t *, MTPDataGetFunc, void *,
        LIBMTP_file_t *const, LIBMTP_progressfunc_t const, void const *const);
    int (*Get_File_To_Handler)(LIBMTP_mtpdevice_t *, uint32_t const, MTPDataPutFunc, void *,
        LIBMTP_progressfunc_t const, void const *const);
    int (*Delete_Object)(LIBMTP_mtpdevice_t *, uint32_t);
    int (*Set_File_Name)(LIBMTP_mtpdevice_t *, LIBMTP_file_t *, const char *);
    LIBMTP_error_t *(*Get_Errorstack)(LIBMTP_mtpdevice_t *);
    void (*Clear_Errorstack)(LIBMTP_mtpdevice_t *);
};

// libmtp's own functions.
const TMtpFunctions &MtpSystemFunctions();

// The ID of a phone: vendor, product and serial number; it holds no GUID.
QString MtpDeviceID(uint16_t VendorID, uint16_t ProductID, const QString &Serial);

class TMtpDeviceManager : public IDroidDeviceManager
{
public:
    explicit TMtpDeviceManager(const TMtpFunctions &Functions = MtpSystemFunctions());
    ~TMtpDeviceManager() override;

    std::optional<QStringList> GetDevices() override;
    QString FriendlyName(const QString &DeviceID) override;
    bool IsDrive(const QString &DeviceID) override;
    std::shared_ptr<IDroidPortable> Open(const QString &DeviceID) override;

    struct THandle;

private:
    const TMtpFunctions &F;
    std::mutex FLock;
    // Opened devices by their place on the bus, and their IDs.
    QMap<QString, std::shared_ptr<THandle>> FHandles;
};

} // namespace synchronisation
