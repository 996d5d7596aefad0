// The rule by which an entry point turns its final status into the value the
// host receives.
#include "interface_status.h"

#include "../messages/reporting.h"

std::uint16_t InterfaceStatus(DriverStatus status) {
    if (status == STATUS_OK)
        return 0;
    ReportStatus(status);
    return UnreportedInterfaceStatus(status);
}
