/*
 * Implements the playback and capture devices, the buffers they create and the factories through
 * which clients get a device. A device counts outside references in refs and its buffers in holds,
 * and is deleted when both are zero. Clients initialize a device before asking for caps or
 * buffers, and a playback device also needs a cooperative level before createSoundBuffer() works.
 * Creating a device and dropping its last reference both end in devicesChanged(), called without
 * the layer lock, so that the clock thread can start or stop.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "engine.h"
#include "win32/window.h"

namespace ds {
namespace detail {

// Needs the layer lock held, since it joins the global list. The caps are a snapshot: a later
// test::setCaps() affects devices created after it, not this one.
DeviceImpl::DeviceImpl() : caps(defaultCaps()) {
    anchorTicks = nowTicks();
    devices().push_back(this);
}

Result DeviceImpl::queryInterface(kern::InterfaceId iid, void** out) {
    if (!out) return ERR_INVALID_PARAM;
    Guard g(layerLock());
    *out = nullptr;
    if (iid != IFACE_DEVICE && iid != kern::IFACE_UNKNOWN) return ERR_NO_INTERFACE;
    refs++;
    *out = static_cast<Device*>(this);
    return OK;
}

std::uint32_t DeviceImpl::addRef() {
    Guard g(layerLock());
    return ++refs;
}

std::uint32_t DeviceImpl::release() {
    std::uint32_t left;
    {
        Guard g(layerLock());
        // A device without references can live on through its buffers' holds, so a surplus release
        // can arrive here and must not wrap the count.
        if (refs == 0) return 0;
        left = --refs;
        // May delete this object, so nothing after it touches a member; left is a local for that
        // reason.
        destroyIfUnused();
    }
    // Outside the guard's scope, because devicesChanged() takes the layer lock again and the mutex
    // is not recursive.
    if (left == 0) devicesChanged();
    return left;
}

// The counterpart of holds++ for a buffer that goes away. It may delete the device, so the caller
// must hold the layer lock and not use the device afterwards.
void DeviceImpl::unhold() {
    holds--;
    destroyIfUnused();
}

// Does nothing while a reference or a hold remains. Otherwise the device leaves the list before it
// is deleted, so that advanceLocked() never meets a dangling pointer.
void DeviceImpl::destroyIfUnused() {
    if (refs > 0 || holds > 0) return;
    auto& all = devices();
    all.erase(std::find(all.begin(), all.end(), this));
    delete this;
}

// Starts a new stretch of time at the new rate: the frames counted so far become the base and
// ticks count from now, so time that has passed is not converted again at the new rate. The voices
// recompute their steps after primary has changed.
void DeviceImpl::setPrimaryFormat(const WaveFormat& f) {
    anchorFrames = frames;
    anchorTicks = nowTicks();
    primary = f;
    primary.extraSize = 0;
    for (BufferImpl* b : voices) b->updateStep();
}

Result DeviceImpl::initialize(const void* deviceId) {
    Guard g(layerLock());
    Result f;
    // Device calls are reported under object 0, as devices have no id; newId() counts from 1 for
    // the buffers.
    if (fault("Device.initialize", &f)) return done("Device.initialize", 0, f, deviceId);
    if (initialized) return done("Device.initialize", 0, ERR_ALREADY_INITIALIZED, deviceId);
    // Only the default device exists.
    if (deviceId) return done("Device.initialize", 0, ERR_NO_DRIVER, deviceId);
    initialized = true;
    return done("Device.initialize", 0, OK, deviceId);
}

Result DeviceImpl::getCaps(Caps* out) {
    Guard g(layerLock());
    Result f;
    if (fault("Device.getCaps", &f)) return done("Device.getCaps", 0, f);
    if (!initialized) return done("Device.getCaps", 0, ERR_UNINITIALIZED);
    // The caller must fill in size beforehand; a mismatch is refused before anything is written.
    if (!out || out->size != sizeof(Caps)) return done("Device.getCaps", 0, ERR_INVALID_PARAM);
    // Clears the caller's size as well, hence the assignment after it. Fields not set below are
    // reported as 0.
    std::memset(out, 0, sizeof *out);
    out->size = sizeof(Caps);
    out->flags = caps;
    out->minSecondaryRate = FREQUENCY_MIN;
    out->maxSecondaryRate = FREQUENCY_MAX;
    out->primaryBuffers = 1;
    return done("Device.getCaps", 0, OK, caps);
}

// createSoundBuffer() refuses to work while level is 0, so a client calls this first. A refused
// call keeps the previous window and level.
Result DeviceImpl::setCooperativeLevel(win::Hwnd w, std::uint32_t lvl) {
    Guard g(layerLock());
    Result f;
    if (fault("Device.setCooperativeLevel", &f))
        return done("Device.setCooperativeLevel", 0, f, w, lvl);
    if (!initialized) return done("Device.setCooperativeLevel", 0, ERR_UNINITIALIZED, w, lvl);
    if (!win::isWindow(w) || lvl < LEVEL_NORMAL || lvl > LEVEL_WRITE_PRIMARY)
        return done("Device.setCooperativeLevel", 0, ERR_INVALID_PARAM, w, lvl);
    window = w;
    level = lvl;
    return done("Device.setCooperativeLevel", 0, OK, w, lvl);
}

namespace {

// The flags accepted for a primary buffer; one bit outside the mask makes createSoundBuffer()
// fail. BUF_LOC_HARDWARE is in neither mask, but it is caught earlier with its own error.
constexpr std::uint32_t kPrimaryFlags = BUF_PRIMARY | BUF_CTRL_3D | BUF_CTRL_VOLUME | BUF_CTRL_PAN |
                                        BUF_LOC_SOFTWARE | BUF_MUTE_3D_AT_MAX_DISTANCE |
                                        BUF_STICKY_FOCUS | BUF_GLOBAL_FOCUS;
constexpr std::uint32_t kSecondaryFlags =
    BUF_STATIC | BUF_LOC_SOFTWARE | BUF_CTRL_3D | BUF_CTRL_FREQUENCY | BUF_CTRL_PAN |
    BUF_CTRL_VOLUME | BUF_CTRL_POSITION_NOTIFY | BUF_STICKY_FOCUS | BUF_GLOBAL_FOCUS |
    BUF_GET_CURRENT_POSITION2 | BUF_MUTE_3D_AT_MAX_DISTANCE;

}  // namespace

// The order of the checks decides which error a call with several mistakes gets. Once out has been
// cleared, a failing call leaves it null; a result from fault() comes before that and leaves it
// untouched.
Result DeviceImpl::createSoundBuffer(const BufferDesc* desc, Buffer** out, kern::Unknown* outer) {
    Guard g(layerLock());
    const char* name = "Device.createSoundBuffer";
    // Read ahead of validation so that failures can be reported with their arguments, even for a
    // null desc.
    const std::uint32_t flags = desc ? desc->flags : 0, bytes = desc ? desc->bufferBytes : 0;
    Result f;
    if (fault(name, &f)) return done(name, 0, f, flags, bytes);
    if (!out) return done(name, 0, ERR_INVALID_PARAM, flags, bytes);
    *out = nullptr;
    if (outer) return done(name, 0, ERR_NO_AGGREGATION, flags, bytes);
    if (!initialized) return done(name, 0, ERR_UNINITIALIZED, flags, bytes);
    if (!desc || desc->size != sizeof(BufferDesc))
        return done(name, 0, ERR_INVALID_PARAM, flags, bytes);
    if (level == 0) return done(name, 0, ERR_PRIORITY_NEEDED, flags, bytes);
    if (flags & BUF_LOC_HARDWARE) return done(name, 0, ERR_UNSUPPORTED, flags, bytes);
    BufferImpl* b = nullptr;
    // A primary buffer has no size or format of its own: it stands for the device's primary format
    // and volume, and it does not enter voices. A size or format in desc is therefore an error.
    if (flags & BUF_PRIMARY) {
        if ((flags & ~kPrimaryFlags) || bytes != 0 || desc->format)
            return done(name, 0, ERR_INVALID_PARAM, flags, bytes);
        b = new (std::nothrow) BufferImpl(this, flags, true);
        if (!b) return done(name, 0, ERR_OUT_OF_MEMORY, flags, bytes);
    } else {
        if ((flags & ~kSecondaryFlags) || bytes < BUFFER_BYTES_MIN || bytes > BUFFER_BYTES_MAX)
            return done(name, 0, ERR_INVALID_PARAM, flags, bytes);
        if (!validPcm(desc->format)) return done(name, 0, ERR_BAD_FORMAT, flags, bytes);
        // There must be room for at least one frame. The format pointer can be read here because
        // validPcm() has refused null.
        if (bytes < desc->format->blockAlign) return done(name, 0, ERR_INVALID_PARAM, flags, bytes);
        // The storage is allocated before the buffer object, so a failure here leaves nothing to
        // undo. It is shared because duplicates use the same memory.
        std::shared_ptr<Storage> memory;
        try {
            memory = std::make_shared<Storage>(bytes);
        } catch (const std::bad_alloc&) {
            return done(name, 0, ERR_OUT_OF_MEMORY, flags, bytes);
        }
        b = new (std::nothrow) BufferImpl(this, flags, false);
        if (!b) return done(name, 0, ERR_OUT_OF_MEMORY, flags, bytes);
        b->format = *desc->format;
        b->format.extraSize = 0;
        b->bytes = bytes;
        b->memory = std::move(memory);
        // Silence is 0x80 for 8-bit samples; plain zeros would be the lowest level, not the
        // middle.
        std::memset(b->memory->bytes(), silenceByte(b->format), bytes);
        b->frequency = b->format.samplesPerSec;
        // Comes after format and frequency are set.
        b->updateStep();
        voices.push_back(b);
    }
    *out = b;
    return done(name, b->id, OK, flags, bytes);
}

Result DeviceImpl::duplicateSoundBuffer(Buffer* original, Buffer** out) {
    Guard g(layerLock());
    const char* name = "Device.duplicateSoundBuffer";
    Result f;
    if (fault(name, &f)) return done(name, 0, f, original);
    if (!out) return done(name, 0, ERR_INVALID_PARAM, original);
    *out = nullptr;
    if (!initialized) return done(name, 0, ERR_UNINITIALIZED, original);
    // The pointer is compared with the live buffers and not dereferenced, so one that is no longer
    // in the list gives ERR_INVALID_PARAM.
    BufferImpl* src = findBuffer(original);
    if (!src || src->device != this) return done(name, 0, ERR_INVALID_PARAM, original);
    // A primary buffer has no storage of its own to share.
    if (src->primary) return done(name, 0, ERR_INVALID_CALL, original);
    auto* b = new (std::nothrow) BufferImpl(this, src->flags, false);
    if (!b) return done(name, 0, ERR_OUT_OF_MEMORY, original);
    b->duplicate = true;
    b->format = src->format;
    b->bytes = src->bytes;
    // Shares the sample memory: bytes written through one buffer are heard from the other, and the
    // memory lives until its last owner goes. Volume, pan and frequency are copied and go their
    // own way from here; locks, notifications and play state are not carried over.
    b->memory = src->memory;
    b->volume = src->volume;
    b->pan = src->pan;
    b->frequency = src->frequency;
    b->updateStep();
    voices.push_back(b);
    *out = b;
    return done(name, b->id, OK, src->id);
}

// ---- capture device

CaptureDeviceImpl::CaptureDeviceImpl() { captureDevices().push_back(this); }

Result CaptureDeviceImpl::queryInterface(kern::InterfaceId iid, void** out) {
    if (!out) return ERR_INVALID_PARAM;
    Guard g(layerLock());
    *out = nullptr;
    if (iid != IFACE_CAPTURE_DEVICE && iid != kern::IFACE_UNKNOWN) return ERR_NO_INTERFACE;
    refs++;
    *out = static_cast<CaptureDevice*>(this);
    return OK;
}

std::uint32_t CaptureDeviceImpl::addRef() {
    Guard g(layerLock());
    return ++refs;
}

std::uint32_t CaptureDeviceImpl::release() {
    std::uint32_t left;
    {
        Guard g(layerLock());
        // As for playback devices, capture buffers may keep the object alive with no references
        // left.
        if (refs == 0) return 0;
        left = --refs;
        destroyIfUnused();
    }
    if (left == 0) devicesChanged();
    return left;
}

// Needs the layer lock held and may delete the object. Capture buffers change holds directly:
// their constructor adds one, and their release() removes it and then calls this.
void CaptureDeviceImpl::destroyIfUnused() {
    if (refs > 0 || holds > 0) return;
    auto& all = captureDevices();
    all.erase(std::find(all.begin(), all.end(), this));
    delete this;
}

Result CaptureDeviceImpl::initialize(const void* deviceId) {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureDevice.initialize", &f))
        return done("CaptureDevice.initialize", 0, f, deviceId);
    if (initialized) return done("CaptureDevice.initialize", 0, ERR_ALREADY_INITIALIZED, deviceId);
    if (deviceId) return done("CaptureDevice.initialize", 0, ERR_NO_DRIVER, deviceId);
    initialized = true;
    return done("CaptureDevice.initialize", 0, OK, deviceId);
}

Result CaptureDeviceImpl::getCaps(CaptureCaps* out) {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureDevice.getCaps", &f)) return done("CaptureDevice.getCaps", 0, f);
    if (!initialized) return done("CaptureDevice.getCaps", 0, ERR_UNINITIALIZED);
    if (!out || out->size != sizeof(CaptureCaps))
        return done("CaptureDevice.getCaps", 0, ERR_INVALID_PARAM);
    out->flags = 0;
    out->formats = 0xFFF;  // every classic rate, 8 and 16 bits, mono and stereo
    out->channels = 2;
    return done("CaptureDevice.getCaps", 0, OK);
}

Result CaptureDeviceImpl::createCaptureBuffer(const CaptureBufferDesc* desc, CaptureBuffer** out,
                                              kern::Unknown* outer) {
    Guard g(layerLock());
    const char* name = "CaptureDevice.createCaptureBuffer";
    const std::uint32_t flags = desc ? desc->flags : 0, bytes = desc ? desc->bufferBytes : 0;
    Result f;
    if (fault(name, &f)) return done(name, 0, f, flags, bytes);
    if (!out) return done(name, 0, ERR_INVALID_PARAM, flags, bytes);
    *out = nullptr;
    if (outer) return done(name, 0, ERR_NO_AGGREGATION, flags, bytes);
    if (!initialized) return done(name, 0, ERR_UNINITIALIZED, flags, bytes);
    if (!desc || desc->size != sizeof(CaptureBufferDesc) || (flags & ~CAPTURE_WAVE_MAPPED) ||
        bytes > BUFFER_BYTES_MAX)
        return done(name, 0, ERR_INVALID_PARAM, flags, bytes);
    if (!validPcm(desc->format)) return done(name, 0, ERR_BAD_FORMAT, flags, bytes);
    // The one lower limit on size here. It also refuses 0 bytes, because a valid format has a
    // blockAlign of at least 1.
    if (bytes < desc->format->blockAlign) return done(name, 0, ERR_INVALID_PARAM, flags, bytes);
    CaptureBufferImpl* c;
    // A nothrow new would not be enough: the constructor allocates the ring in a vector, which
    // throws on its own. The catch covers the object and the ring.
    try {
        c = new CaptureBufferImpl(this, *desc->format, bytes);
    } catch (const std::bad_alloc&) {
        return done(name, 0, ERR_OUT_OF_MEMORY, flags, bytes);
    }
    *out = c;
    return done(name, c->id, OK, flags, bytes);
}

namespace {

// Checks the interface before creating anything, so a refused call has no device to clean up.
Result makeDevice(kern::InterfaceId iid, void** out) {
    if (!out) return ERR_INVALID_PARAM;
    *out = nullptr;
    if (iid != IFACE_DEVICE && iid != kern::IFACE_UNKNOWN) return ERR_NO_INTERFACE;
    DeviceImpl* d;
    {
        // The constructor adds the device to the global list, hence the lock. The scope closes
        // before devicesChanged(), which locks again.
        Guard g(layerLock());
        d = new (std::nothrow) DeviceImpl;
    }
    if (!d) return ERR_OUT_OF_MEMORY;
    devicesChanged();
    *out = static_cast<Device*>(d);
    return OK;
}

Result makeCaptureDevice(kern::InterfaceId iid, void** out) {
    if (!out) return ERR_INVALID_PARAM;
    *out = nullptr;
    if (iid != IFACE_CAPTURE_DEVICE && iid != kern::IFACE_UNKNOWN) return ERR_NO_INTERFACE;
    CaptureDeviceImpl* d;
    {
        Guard g(layerLock());
        d = new (std::nothrow) CaptureDeviceImpl;
    }
    if (!d) return ERR_OUT_OF_MEMORY;
    devicesChanged();
    *out = static_cast<CaptureDevice*>(d);
    return OK;
}

}  // namespace

bool registerClasses() {
    // A static local, so registration runs once however often this is called, also with several
    // threads. Inside this function the name hides the done() used elsewhere.
    static const bool done = [] {
        kern::registerClass(CLASS_DEVICE, makeDevice);
        kern::registerClass(CLASS_CAPTURE_DEVICE, makeCaptureDevice);
        return true;
    }();
    return done;
}

}  // namespace detail

Result createDevice(Device** out) {
    // Stays null if makeDevice() fails, so the caller's pointer is then set to null. makeDevice()
    // stores a Device pointer, which makes the cast back exact.
    void* p = nullptr;
    Result r = detail::makeDevice(IFACE_DEVICE, &p);
    if (out) *out = static_cast<Device*>(p);
    return r;
}

Result createCaptureDevice(CaptureDevice** out) {
    void* p = nullptr;
    Result r = detail::makeCaptureDevice(IFACE_CAPTURE_DEVICE, &p);
    if (out) *out = static_cast<CaptureDevice*>(p);
    return r;
}

}  // namespace ds
