/*
 * Bundles a fake phone, its device library and a recorded clock for tests that need a connected
 * TAppleDevice. The constructor fills in the phone's values and one user app; Connect then builds
 * the device, and App connects on first use, so a test can alter the phone beforehand.
 */
#pragma once

#include "sync/devices/AppleDevice.h"
#include "tests/support/FakeAppleDevice.h"

#include <memory>
#include <vector>

// One phone of the in-memory device library with the product's app, connected as the
// handler connects it; the waits of service retries are recorded instead of slept.
struct AppleTestDevice
{
    static inline const QString BundleID = QStringLiteral("de.zok.varnok");

    std::shared_ptr<testsupport::FakeMobileDevice> Api
        = std::make_shared<testsupport::FakeMobileDevice>();
    // Initialised from Api, so Api has to stay declared above it.
    std::shared_ptr<testsupport::FakeAppleDevice> Phone = Api->AddDevice(5, 4776, "udid-five");
    std::shared_ptr<std::vector<std::int32_t>> Waits
        = std::make_shared<std::vector<std::int32_t>>();
    std::shared_ptr<synchronisation::apple::direct::TAppleDevice> Device;

    AppleTestDevice()
    {
        Phone->SetValue(QStringLiteral("DeviceName"), QStringLiteral("Θέμις"));
        Phone->SetValue(QStringLiteral("UniqueDeviceID"), QStringLiteral("udid-five"));
        Phone->AddApp(BundleID, QStringLiteral("User"), QStringLiteral("3.12"),
            QStringLiteral("/private/var/Varnok.App"));
    }

    testsupport::FakeAppleArea &Documents() { return Phone->Area(BundleID); }

    synchronisation::apple::direct::TAppleWait Clock() const
    {
        // The closure shares ownership of the list, so it may outlive this object.
        auto waits = Waits;
        return [waits](std::int32_t Milliseconds) { waits->push_back(Milliseconds); };
    }

    synchronisation::apple::direct::TAppleDevice &Connect()
    {
        // The key joins the product ID and handle given to AddDevice. Calling again replaces
        // Device with a new one.
        Device = std::make_shared<synchronisation::apple::direct::TAppleDevice>(
            Api, Phone->Record(), QStringLiteral("4776-5"), Clock());
        Device->Connect(false);
        return *Device;
    }

    std::shared_ptr<synchronisation::IAppleAppBundle> App()
    {
        if (!Device)
            Connect();
        return Device->GetAppBundle(BundleID);
    }
};
