#include "applehelper/AppleSupportForm.h"
#include "sync/devices/AppleHandlerDirect.h"

// The Apple device helper: the direct handler on the system's device library, serving the
// library that started it.
int main(int argc, char **argv)
{
    return applehelper::RunPomlink(argc, argv, [] {
        return std::make_unique<synchronisation::apple::direct::TAppleHandlerDirect>(
            synchronisation::apple::direct::CreateSystemMobileDeviceApi());
    });
}
