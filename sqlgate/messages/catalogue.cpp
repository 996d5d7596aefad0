// The message catalogue: entries of the string table in the driver's own
// module, loaded by number through the host.
#include "catalogue.h"

#include "../core/driver_state.h"
#include "../platform/host_services.h"

std::uint16_t CatalogueText(std::uint16_t number, char* buffer, std::uint16_t capacity) {
    if (capacity == 0)
        return 0;
    const std::uint16_t length = HostLoadString(Driver().driverModule, number, buffer, capacity);
    if (length == 0)
        buffer[0] = '\0';
    return length;
}
