/*
 * Registers a group without any rows and returns the registration's status.
 */
#include "script/callback_natives.h"

#include "host/native_table.h"

int registerCallback3D(Machine* m, tark::HostServiceTable*) {
    return registerNativeGroup(m, "Callback3D", {});
}
