/*
 * Passes the sound groups' requests on to Host(): types and messages at load, then in a message
 * handler beginReflex, callReflex and reflexAnswerBytes, in that order.
 */
#include "sound/natives/sound_host.h"

#include "host/native_args.h"

int registerSoundType(int reflexes, int flag, tark::DestroyCallback destroy, const char* name) {
    return Host().HostRegisterType(reflexes, flag, destroy, name);
}

std::uint32_t newSoundMessage(tark::MessageHandler handler) {
    const std::uint32_t message = Host().HostNewMessage();
    Host().HostSetMessageHandler(message, handler);
    return message;
}

std::uint32_t machineWindow() {
    // A 64-bit pointer cannot be cast straight to 32 bits, hence the step through uintptr_t.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Host().HostGetEnv("htark")));
}

int beginReflex(Machine* m, int type, Word handle, int i) {
    return Host().HostBeginReflex(m, type, handle, i);
}

bool callReflex(Machine* m, std::initializer_list<Word> args, int* status) {
    for (Word w : args) {
        if (Host().HostPush(m, w) != 0) return false;
    }
    *status = Host().HostCallReflex(m, static_cast<int>(args.size()));
    return true;
}

// The length is read from field 0 of the string's block, so zero bytes inside the data count and
// do not end it.
bool reflexAnswerBytes(Machine* m, const std::uint8_t** bytes, std::uint32_t* length) {
    const Word answer = Host().HostGetStack(m, -2);
    const char* text = checkString(m, answer);
    if (!text) return false;
    *bytes = reinterpret_cast<const std::uint8_t*>(text);
    *length = Host().HostFetchField(m, tark::HandleOf(answer), 0);
    return true;
}
