/*
 * Defines the module's shared globals, which stay null or zero until they are set.
 */
#include "host/module_state.h"

tark::Machine* gMachine = nullptr;
tark::HostServiceTable* gHostTable = nullptr;

RegisterDeviceFn gRegisterDevice = nullptr;
std::uint8_t gHardwareMode = 0;
std::uint32_t gHostWindow = 0;
std::uint32_t gModuleInstance = 0;
std::uint8_t gSseAvailable = 0;
std::uint8_t gSse2Available = 0;
