// The one instance of the driver's process-wide state.
#include "driver_state.h"

DriverState& Driver() {
    static DriverState state;
    return state;
}
