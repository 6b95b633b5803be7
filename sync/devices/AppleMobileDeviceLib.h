#pragma once

#include "sync/devices/AppleMobileDeviceApi.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <usbmuxd.h>

#include <memory>

// The device library on this system: libimobiledevice over usbmuxd, reached through a table of
// the functions it calls so that a test can stand in for the library. Pairing stays the
// system's: the adapter only validates usbmuxd's pair record. Everything the library hands
// out is freed by the adapter, at the latest when the device is disconnected or the adapter
// goes.
namespace synchronisation::apple::direct {

struct TMobileDeviceFunctions
{
    int (*events_subscribe)(usbmuxd_subscription_context_t *, usbmuxd_event_cb_t, void *);
    int (*events_unsubscribe)(usbmuxd_subscription_context_t);
    int (*read_pair_record)(const char *, char **, uint32_t *);
    idevice_error_t (*device_new)(idevice_t *, const char *, enum idevice_options);
    idevice_error_t (*device_free)(idevice_t);
    lockdownd_error_t (*lockdown_new)(idevice_t, lockdownd_client_t *, const char *);
    lockdownd_error_t (*lockdown_free)(lockdownd_client_t);
    lockdownd_error_t (*validate_pair)(lockdownd_client_t, lockdownd_pair_record_t);
    lockdownd_error_t (*start_session)(lockdownd_client_t, const char *, char **, int *);
    lockdownd_error_t (*stop_session)(lockdownd_client_t, const char *);
    lockdownd_error_t (*get_value)(lockdownd_client_t, const char *, const char *, plist_t *);
    lockdownd_error_t (*start_service)(
        lockdownd_client_t, const char *, lockdownd_service_descriptor_t *);
    lockdownd_error_t (*service_descriptor_free)(lockdownd_service_descriptor_t);
    instproxy_error_t (*instproxy_new)(
        idevice_t, lockdownd_service_descriptor_t, instproxy_client_t *);
    instproxy_error_t (*instproxy_free)(instproxy_client_t);
    instproxy_error_t (*instproxy_browse)(instproxy_client_t, plist_t, plist_t *);
    afc_error_t (*afc_new)(idevice_t, lockdownd_service_descriptor_t, afc_client_t *);
    afc_error_t (*afc_free)(afc_client_t);
    house_arrest_error_t (*house_arrest_new)(
        idevice_t, lockdownd_service_descriptor_t, house_arrest_client_t *);
    house_arrest_error_t (*house_arrest_free)(house_arrest_client_t);
    house_arrest_error_t (*house_arrest_send_command)(
        house_arrest_client_t, const char *, const char *);
    house_arrest_error_t (*house_arrest_get_result)(house_arrest_client_t, plist_t *);
    afc_error_t (*afc_from_house_arrest)(house_arrest_client_t, afc_client_t *);
    afc_error_t (*get_file_info)(afc_client_t, const char *, char ***);
    afc_error_t (*read_directory)(afc_client_t, const char *, char ***);
    afc_error_t (*dictionary_free)(char **);
    afc_error_t (*make_directory)(afc_client_t, const char *);
    afc_error_t (*rename_path)(afc_client_t, const char *, const char *);
    afc_error_t (*remove_path)(afc_client_t, const char *);
    afc_error_t (*file_open)(afc_client_t, const char *, afc_file_mode_t, uint64_t *);
    afc_error_t (*file_read)(afc_client_t, uint64_t, char *, uint32_t, uint32_t *);
    afc_error_t (*file_write)(afc_client_t, uint64_t, const char *, uint32_t, uint32_t *);
    afc_error_t (*file_close)(afc_client_t, uint64_t);
};

// The functions of the linked libraries.
TMobileDeviceFunctions SystemMobileDeviceFunctions();

// The parts of the library whose codes the adapter maps.
enum class TMobileDeviceSource { Afc, Lockdown, Device, HouseArrest, InstProxy, Muxd };

// The result code of a library code: the file service's codes 0 to 17 pass unchanged, every
// other code maps through one table onto the codes the result texts know, never onto 8 (not
// there) or 10 (denied); a code without an entry gives 1.
std::int32_t MapMobileDeviceResult(TMobileDeviceSource Source, int Code);

std::shared_ptr<IMobileDeviceApi> CreateMobileDeviceLib(const TMobileDeviceFunctions &Functions);

} // namespace synchronisation::apple::direct
