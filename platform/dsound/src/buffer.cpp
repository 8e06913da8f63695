/*
 * Implements sound buffers with their notification and 3D interfaces, and the device's 3D
 * listener, as reference-counted objects. A typical call takes the layer lock, lets an injected
 * fault answer first, checks its arguments, changes plain state and returns through done() with
 * its name, object id and arguments. Playback is only state here: play and stop set flags, pos is
 * the cursor in 32.32 fixed point, and step follows from the frequency and the device's primary
 * rate. The primary buffer keeps its format, volume and pan in the device. Referenced objects hold
 * the device, and dropping the last reference calls devicesChanged() once the lock is free.
 */
#include <algorithm>
#include <cmath>

#include "engine.h"

namespace ds::detail {

// Allocated as 16-bit words, so 16-bit samples are aligned. The extra word covers an odd byte
// count and keeps the array non-empty: 5 bytes give 5 / 2 + 1 = 3 words, 0 bytes give 1. The words
// are not cleared here.
Storage::Storage(std::uint32_t bytes) : words(new std::int16_t[bytes / 2 + 1]) {}

// Registers the buffer in allBuffers() and holds the device until release() drops that hold.
// Joining device->voices is not done here, so the creator has to see to it.
BufferImpl::BufferImpl(DeviceImpl* d, std::uint32_t f, bool isPrimary)
    : id(newId()), device(d), flags(f), primary(isPrimary) {
    device->hold();
    allBuffers().push_back(this);
}

// Needs a live device, because it edits device->voices. That is why release() lets go of the
// device only after the delete.
BufferImpl::~BufferImpl() {
    auto& all = allBuffers();
    // The constructor put this buffer in the list, so find() has an element to erase. The voices
    // list below uses remove() instead, which also copes with a buffer that is not in it.
    all.erase(std::find(all.begin(), all.end(), this));
    auto& v = device->voices;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Hands out the interfaces that the buffer's kind and creation flags allow. The casts matter: each
// interface is a different base with its own address, and the caller gets it as a bare void
// pointer. A null out is refused before the lock is taken and before anything is logged; after
// that, *out is null unless the call succeeds.
Result BufferImpl::queryInterface(kern::InterfaceId iid, void** out) {
    if (!out) return ERR_INVALID_PARAM;
    Guard g(layerLock());
    *out = nullptr;
    Result f;
    // The pattern used by the calls below: fault() fills f when a fault is injected for this name,
    // and the call returns that code through done() before it changes anything.
    if (fault("Buffer.queryInterface", &f)) return done("Buffer.queryInterface", id, f, iid);
    void* answer = nullptr;
    if (iid == IFACE_BUFFER || iid == kern::IFACE_UNKNOWN) {
        answer = static_cast<Buffer*>(this);
    } else if (iid == IFACE_NOTIFY && !primary && (flags & BUF_CTRL_POSITION_NOTIFY)) {
        // Notifications and 3D settings belong to secondary buffers created with the matching
        // flag. For the same 3D flag a primary buffer answers with the listener instead.
        answer = static_cast<Notify*>(this);
    } else if (iid == IFACE_BUFFER_3D && !primary && (flags & BUF_CTRL_3D)) {
        answer = static_cast<Buffer3D*>(this);
    } else if (iid == IFACE_LISTENER_3D && primary && (flags & BUF_CTRL_3D)) {
        // Made on the first request and then kept by the device, so a listener that is released
        // and asked for again still has its earlier settings.
        if (!device->listener) device->listener = std::make_unique<ListenerImpl>(device);
        ListenerImpl* l = device->listener.get();
        // The listener has its own count, separate from this buffer's refs. Only the step from 0
        // to 1 holds the device, matching the single unhold() in ListenerImpl::release().
        if (l->refs++ == 0) device->hold();
        *out = static_cast<Listener3D*>(l);
        return done("Buffer.queryInterface", id, OK, iid);
    }
    if (!answer) return done("Buffer.queryInterface", id, ERR_NO_INTERFACE, iid);
    // The Buffer, Notify and Buffer3D interfaces share this one count, so a reference taken
    // through one of them keeps the whole object alive.
    refs++;
    *out = answer;
    return done("Buffer.queryInterface", id, OK, iid);
}

std::uint32_t BufferImpl::addRef() {
    Guard g(layerLock());
    return ++refs;
}

// Works with the local copy of the count after the locked block, since the object may be gone by
// then.
std::uint32_t BufferImpl::release() {
    std::uint32_t left;
    {
        Guard g(layerLock());
        if (refs == 0) return 0;
        left = --refs;
        if (left == 0) {
            // Copied first because the member dies with the object. The order is fixed: the
            // destructor still uses the device, so the hold may end only after it has run.
            DeviceImpl* d = device;
            delete this;
            d->unhold();
        }
    }
    // The last buffer of a released device takes the device with it.
    if (left == 0) devicesChanged();
    return left;
}

// Computes the source frames to move per output frame, in 32.32 fixed point like pos. A 22050 Hz
// buffer on a 44100 Hz primary gets 2^31, half a frame. It has to run again whenever the frequency
// or the primary rate changes. A primary rate of 0 gives a step of 0 rather than a division by
// zero.
void BufferImpl::updateStep() {
    const std::uint32_t rate = device->primary.samplesPerSec;
    step = rate ? (std::uint64_t{frequency} << 32) / rate : 0;
}

// Signals the positions in the half-open byte range from..to. With ranges 0..400 and 400..800, an
// offset of 400 fires once, in the second. An empty or reversed range fires nothing, so a caller
// whose cursor wraps must pass the two parts separately.
void BufferImpl::fireRange(std::uint32_t from, std::uint32_t to) const {
    if (from >= to) return;
    for (const PositionNotify& n : notifications)
        if (n.offset != OFFSET_STOP && n.offset >= from && n.offset < to) kern::setEvent(n.event);
}

// Ends playback and signals the OFFSET_STOP events. The early return makes them fire once per
// playback: stopping a stopped buffer signals nothing. pos is left alone, so a later play() goes
// on from the same place.
void BufferImpl::halt() {
    if (!playing) return;
    playing = false;
    looping = false;
    for (const PositionNotify& n : notifications)
        if (n.offset == OFFSET_STOP) kern::setEvent(n.event);
}

// ---- Buffer

Result BufferImpl::getCaps(BufferCaps* out) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.getCaps", &f)) return done("Buffer.getCaps", id, f);
    // The caller must fill in size before the call; any other value than the exact structure size
    // is refused and nothing is written.
    if (!out || out->size != sizeof(BufferCaps))
        return done("Buffer.getCaps", id, ERR_INVALID_PARAM);
    // Secondary buffers report BUF_LOC_SOFTWARE in addition to their creation flags.
    out->flags = flags | (primary ? 0 : BUF_LOC_SOFTWARE);
    out->bufferBytes = bytes;
    out->unlockTransferRate = 0;
    out->playCpuPercent = 0;
    return done("Buffer.getCaps", id, OK);
}

// Either pointer may be null, but not both. The primary buffer reports 0 for both cursors.
Result BufferImpl::getCurrentPosition(std::uint32_t* play, std::uint32_t* write) {
    Guard g(layerLock());
    const char* name = "Buffer.getCurrentPosition";
    Result f;
    if (fault(name, &f)) return done(name, id, f);
    if (!play && !write) return done(name, id, ERR_INVALID_PARAM);
    std::uint32_t p = 0, w = 0;
    if (!primary) {
        p = playByte();
        w = p;
        if (playing) {
            // While playing, the write cursor leads the play cursor by 10 ms, rounded down to
            // whole frames, and wraps at the end of the last whole frame. At 22050 Hz with 4-byte
            // frames the lead is 220 * 4 = 880 bytes; with play at 1000 in a ring of 1600 bytes,
            // write is 1880 % 1600 = 280. When stopped, both are equal.
            const std::uint32_t ring = frameCount() * format.blockAlign;
            w = (p + (frequency / 100) * format.blockAlign) % ring;
        }
    }
    if (play) *play = p;
    if (write) *write = w;
    return done(name, id, OK, p, w);
}

// For the primary buffer this is the device's current primary format, so it follows setFormat().
Result BufferImpl::getFormat(WaveFormat* out, std::uint32_t n, std::uint32_t* written) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.getFormat", &f)) return done("Buffer.getFormat", id, f);
    return done("Buffer.getFormat", id,
                copyFormat(primary ? device->primary : format, out, n, written), n);
}

// A null pointer is reported before a missing control flag. The primary's value is the device's
// volume.
Result BufferImpl::getVolume(std::int32_t* out) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.getVolume", &f)) return done("Buffer.getVolume", id, f);
    if (!out) return done("Buffer.getVolume", id, ERR_INVALID_PARAM);
    if (!(flags & BUF_CTRL_VOLUME)) return done("Buffer.getVolume", id, ERR_CONTROL_UNAVAILABLE);
    *out = primary ? device->primaryVolume : volume;
    return done("Buffer.getVolume", id, OK, *out);
}

Result BufferImpl::getPan(std::int32_t* out) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.getPan", &f)) return done("Buffer.getPan", id, f);
    if (!out) return done("Buffer.getPan", id, ERR_INVALID_PARAM);
    if (!(flags & BUF_CTRL_PAN)) return done("Buffer.getPan", id, ERR_CONTROL_UNAVAILABLE);
    *out = primary ? device->primaryPan : pan;
    return done("Buffer.getPan", id, OK, *out);
}

Result BufferImpl::getFrequency(std::uint32_t* out) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.getFrequency", &f)) return done("Buffer.getFrequency", id, f);
    if (!out) return done("Buffer.getFrequency", id, ERR_INVALID_PARAM);
    // The primary has no frequency control, even if it was created with the flag.
    if (primary) return done("Buffer.getFrequency", id, ERR_CONTROL_UNAVAILABLE);
    if (!(flags & BUF_CTRL_FREQUENCY))
        return done("Buffer.getFrequency", id, ERR_CONTROL_UNAVAILABLE);
    *out = frequency;
    return done("Buffer.getFrequency", id, OK, *out);
}

Result BufferImpl::getStatus(std::uint32_t* out) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.getStatus", &f)) return done("Buffer.getStatus", id, f);
    if (!out) return done("Buffer.getStatus", id, ERR_INVALID_PARAM);
    std::uint32_t s = 0;
    // The primary has no playing flag of its own in use: it reports playing and looping as soon as
    // one voice of the device plays, whatever play() or stop() was called on it.
    if (primary) {
        for (const BufferImpl* v : device->voices)
            if (v->playing) s = STATUS_PLAYING | STATUS_LOOPING;
    } else if (playing) {
        s = STATUS_PLAYING | (looping ? STATUS_LOOPING : 0);
    }
    *out = s;
    return done("Buffer.getStatus", id, OK, s);
}

// Passes one stretch of the buffer to lockRegions, which fills the two pointer and length pairs
// and works on the locks count that unlock() passes on as well.
Result BufferImpl::lock(std::uint32_t offset, std::uint32_t count, void** p1, std::uint32_t* l1,
                        void** p2, std::uint32_t* l2, std::uint32_t lockFlags) {
    Guard g(layerLock());
    const char* name = "Buffer.lock";
    Result f;
    if (fault(name, &f)) return done(name, id, f, offset, count, lockFlags);
    // The primary's memory cannot be locked at any level. Below LEVEL_WRITE_PRIMARY the answer is
    // that priority is missing, from that level on that the call is unsupported.
    if (primary)
        return done(name, id,
                    device->level >= LEVEL_WRITE_PRIMARY ? ERR_UNSUPPORTED : ERR_PRIORITY_NEEDED);
    if (lockFlags & ~(LOCK_FROM_WRITE_CURSOR | LOCK_ENTIRE_BUFFER))
        return done(name, id, ERR_INVALID_PARAM, offset, count, lockFlags);
    // Replaces the caller's offset with the write cursor, computed as in getCurrentPosition(): 10
    // ms ahead while playing, the play cursor itself when stopped.
    if (lockFlags & LOCK_FROM_WRITE_CURSOR) {
        offset = playByte();
        if (playing)
            offset = (offset + (frequency / 100) * format.blockAlign) %
                     (frameCount() * format.blockAlign);
    }
    // Only the count changes, so together with LOCK_FROM_WRITE_CURSOR the whole buffer is locked
    // starting at the write cursor. The log line below shows the replaced offset and count, not
    // the ones passed in.
    if (lockFlags & LOCK_ENTIRE_BUFFER) count = bytes;
    Result r = lockRegions(memory->bytes(), bytes, offset, count, p1, l1, p2, l2, &locks);
    return done(name, id, r, offset, count, lockFlags);
}

// Starts at the current pos without rewinding. On a buffer that already plays, it only changes
// whether it loops. On the primary it succeeds and changes nothing.
Result BufferImpl::play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t playFlags) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.play", &f)) return done("Buffer.play", id, f, playFlags);
    if (reserved != 0 || priority != 0 || (playFlags & ~PLAY_LOOPING))
        return done("Buffer.play", id, ERR_INVALID_PARAM, reserved, priority, playFlags);
    if (!primary) {
        playing = true;
        looping = playFlags & PLAY_LOOPING;
    }
    return done("Buffer.play", id, OK, playFlags);
}

Result BufferImpl::setCurrentPosition(std::uint32_t position) {
    Guard g(layerLock());
    const char* name = "Buffer.setCurrentPosition";
    Result f;
    if (fault(name, &f)) return done(name, id, f, position);
    if (primary) return done(name, id, ERR_INVALID_CALL, position);
    if (position >= bytes) return done(name, id, ERR_INVALID_PARAM, position);
    // Rounds down to a whole frame: with 4-byte frames, position 1003 becomes frame 250, byte
    // 1000. The minimum catches positions in leftover bytes behind the last whole frame, which
    // would otherwise put the cursor past the end.
    const std::uint32_t frame = std::min(position / format.blockAlign, frameCount() - 1);
    // The frame number goes in the upper 32 bits; the fraction left from resampling is cleared.
    pos = std::uint64_t{frame} << 32;
    return done(name, id, OK, position);
}

// Sets the device's primary format, so it works only on the primary buffer and from LEVEL_PRIORITY
// up. The format itself is checked last.
Result BufferImpl::setFormat(const WaveFormat* fmt) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.setFormat", &f)) return done("Buffer.setFormat", id, f);
    if (!primary) return done("Buffer.setFormat", id, ERR_INVALID_CALL);
    if (device->level < LEVEL_PRIORITY) return done("Buffer.setFormat", id, ERR_PRIORITY_NEEDED);
    if (!validPcm(fmt)) return done("Buffer.setFormat", id, ERR_BAD_FORMAT);
    device->setPrimaryFormat(*fmt);
    // Copies: the format is packed, so its fields cannot be bound by reference.
    const std::uint32_t rate = fmt->samplesPerSec;
    const std::uint16_t bits = fmt->bitsPerSample, channels = fmt->channels;
    return done("Buffer.setFormat", id, OK, rate, bits, channels);
}

// A missing control flag is reported before a value out of range. Both limits are allowed values.
// The primary's volume is stored in the device.
Result BufferImpl::setVolume(std::int32_t v) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.setVolume", &f)) return done("Buffer.setVolume", id, f, v);
    if (!(flags & BUF_CTRL_VOLUME)) return done("Buffer.setVolume", id, ERR_CONTROL_UNAVAILABLE, v);
    if (v < VOLUME_MIN || v > VOLUME_MAX) return done("Buffer.setVolume", id, ERR_INVALID_PARAM, v);
    (primary ? device->primaryVolume : volume) = v;
    return done("Buffer.setVolume", id, OK, v);
}

// Checks and stores like setVolume(), with the primary's pan kept in the device.
Result BufferImpl::setPan(std::int32_t p) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.setPan", &f)) return done("Buffer.setPan", id, f, p);
    if (!(flags & BUF_CTRL_PAN)) return done("Buffer.setPan", id, ERR_CONTROL_UNAVAILABLE, p);
    if (p < PAN_LEFT || p > PAN_RIGHT) return done("Buffer.setPan", id, ERR_INVALID_PARAM, p);
    (primary ? device->primaryPan : pan) = p;
    return done("Buffer.setPan", id, OK, p);
}

Result BufferImpl::setFrequency(std::uint32_t hz) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.setFrequency", &f)) return done("Buffer.setFrequency", id, f, hz);
    if (primary || !(flags & BUF_CTRL_FREQUENCY))
        return done("Buffer.setFrequency", id, ERR_CONTROL_UNAVAILABLE, hz);
    // FREQUENCY_ORIGINAL is a request, not a rate, so it is exempt from the range check and puts
    // back the rate of the buffer's own format.
    if (hz != FREQUENCY_ORIGINAL && (hz < FREQUENCY_MIN || hz > FREQUENCY_MAX))
        return done("Buffer.setFrequency", id, ERR_INVALID_PARAM, hz);
    frequency = hz == FREQUENCY_ORIGINAL ? format.samplesPerSec : hz;
    // step is derived from frequency; without this the new rate would be reported but the old step
    // kept.
    updateStep();
    return done("Buffer.setFrequency", id, OK, hz);
}

Result BufferImpl::stop() {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.stop", &f)) return done("Buffer.stop", id, f);
    // The primary accepts the call but the voices go on playing.
    if (!primary) halt();
    return done("Buffer.stop", id, OK);
}

Result BufferImpl::unlock(void* p1, std::uint32_t l1, void* p2, std::uint32_t l2) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer.unlock", &f)) return done("Buffer.unlock", id, f, p1, l1, p2, l2);
    if (primary) return done("Buffer.unlock", id, ERR_INVALID_CALL, p1, l1, p2, l2);
    // With test::playDuringLocks in effect, the clock moves before the regions are unlocked. The
    // layer lock is already held here, hence advanceLocked().
    if (playing && unlockTicks()) advanceLocked(unlockTicks());
    return done("Buffer.unlock", id, unlockRegions(p1, l1, p2, l2, &locks), p1, l1, p2, l2);
}

Result BufferImpl::restore() {
    Guard g(layerLock());
    return done("Buffer.restore", id, OK);
}

// ---- Notify

Result BufferImpl::setNotificationPositions(std::uint32_t count, const PositionNotify* positions) {
    Guard g(layerLock());
    const char* name = "Notify.setNotificationPositions";
    Result f;
    if (fault(name, &f)) return done(name, id, f, count);
    if (playing) return done(name, id, ERR_INVALID_CALL, count);
    Result r = checkPositions(count, positions, bytes);
    if (r == OK) notifications.assign(positions, positions + count);
    // With the log on, the entry lists the offsets after the count, such as "2 0 4096". The text
    // is built only then, and this branch returns without done() so the call is logged once.
    if (r == OK && logging()) {
        std::ostringstream o;
        o << count;
        for (std::uint32_t i = 0; i < count; i++) o << ' ' << positions[i].offset;
        logCall(name, id, o.str(), r);
        return r;
    }
    return done(name, id, r, count);
}

// ---- Buffer3D

namespace {

// False for NaN and both infinities, which plain range comparisons would not all catch.
bool finite(float v) { return std::isfinite(v); }
bool validApply(std::uint32_t a) { return a == APPLY_IMMEDIATE || a == APPLY_DEFERRED; }

}  // namespace

// Whole body of a getter whose output parameter must be named out. It reads the committed values,
// so a deferred change stays invisible until commitDeferredSettings(). NAME must be a string
// literal, as it is joined to the prefix.
#define GET3D(NAME, EXPR)                                                  \
    Guard g(layerLock());                                                  \
    Result f;                                                              \
    if (fault("Buffer3D." NAME, &f)) return done("Buffer3D." NAME, id, f); \
    if (!out) return done("Buffer3D." NAME, id, ERR_INVALID_PARAM);        \
    *out = params.committed.EXPR;                                          \
    return done("Buffer3D." NAME, id, OK)

// Whole body of a setter whose last parameter must be named apply. CHANGE edits p inside
// params.set(), which gets apply to tell immediate from deferred changes; the remaining arguments
// are for the log. A CHANGE with commas needs its own parentheses, because the braces of
// Vector3{x, y, z} do not stop the preprocessor from splitting it.
#define SET3D(NAME, VALID, CHANGE, ...)                                                 \
    Guard g(layerLock());                                                               \
    Result f;                                                                           \
    if (fault("Buffer3D." NAME, &f)) return done("Buffer3D." NAME, id, f, __VA_ARGS__); \
    if (!validApply(apply) || !(VALID))                                                 \
        return done("Buffer3D." NAME, id, ERR_INVALID_PARAM, __VA_ARGS__);              \
    params.set(apply, [&](test::Params3D& p) { CHANGE; });                              \
    return done("Buffer3D." NAME, id, OK, __VA_ARGS__)

Result BufferImpl::getPosition(Vector3* out) { GET3D("getPosition", position); }
Result BufferImpl::setPosition(float x, float y, float z, std::uint32_t apply) {
    SET3D("setPosition", finite(x) && finite(y) && finite(z), (p.position = Vector3{x, y, z}), x, y,
          z, apply);
}
Result BufferImpl::getVelocity(Vector3* out) { GET3D("getVelocity", velocity); }
Result BufferImpl::setVelocity(float x, float y, float z, std::uint32_t apply) {
    SET3D("setVelocity", finite(x) && finite(y) && finite(z), (p.velocity = Vector3{x, y, z}), x, y,
          z, apply);
}
Result BufferImpl::getConeOrientation(Vector3* out) {
    GET3D("getConeOrientation", coneOrientation);
}
Result BufferImpl::setConeOrientation(float x, float y, float z, std::uint32_t apply) {
    SET3D("setConeOrientation", finite(x) && finite(y) && finite(z),
          (p.coneOrientation = Vector3{x, y, z}), x, y, z, apply);
}
// Written out because GET3D handles one output only. Either pointer may be null, but not both.
Result BufferImpl::getConeAngles(std::uint32_t* inside, std::uint32_t* outside) {
    Guard g(layerLock());
    Result f;
    if (fault("Buffer3D.getConeAngles", &f)) return done("Buffer3D.getConeAngles", id, f);
    if (!inside && !outside) return done("Buffer3D.getConeAngles", id, ERR_INVALID_PARAM);
    if (inside) *inside = params.committed.insideAngle;
    if (outside) *outside = params.committed.outsideAngle;
    return done("Buffer3D.getConeAngles", id, OK);
}
Result BufferImpl::setConeAngles(std::uint32_t inside, std::uint32_t outside, std::uint32_t apply) {
    // Degrees from 0 to 360 inclusive; being unsigned, they need no lower check. The two angles
    // are not compared with each other.
    SET3D("setConeAngles", inside <= 360 && outside <= 360,
          (p.insideAngle = inside, p.outsideAngle = outside), inside, outside, apply);
}
Result BufferImpl::getConeOutsideVolume(std::int32_t* out) {
    GET3D("getConeOutsideVolume", coneOutsideVolume);
}
Result BufferImpl::setConeOutsideVolume(std::int32_t v, std::uint32_t apply) {
    SET3D("setConeOutsideVolume", v >= VOLUME_MIN && v <= VOLUME_MAX, p.coneOutsideVolume = v, v,
          apply);
}
Result BufferImpl::getMinDistance(float* out) { GET3D("getMinDistance", minDistance); }
Result BufferImpl::setMinDistance(float d, std::uint32_t apply) {
    // Must be above 0. It is not compared with the maximum distance, so the two can be set in
    // either order.
    SET3D("setMinDistance", finite(d) && d > 0, p.minDistance = d, d, apply);
}
Result BufferImpl::getMaxDistance(float* out) { GET3D("getMaxDistance", maxDistance); }
Result BufferImpl::setMaxDistance(float d, std::uint32_t apply) {
    SET3D("setMaxDistance", finite(d) && d > 0, p.maxDistance = d, d, apply);
}
Result BufferImpl::getMode(std::uint32_t* out) { GET3D("getMode", mode); }
Result BufferImpl::setMode(std::uint32_t m, std::uint32_t apply) {
    SET3D("setMode", m <= MODE_3D_DISABLE, p.mode = m, m, apply);
}

#undef GET3D
#undef SET3D

// ---- Listener3D

Result ListenerImpl::queryInterface(kern::InterfaceId iid, void** out) {
    if (!out) return ERR_INVALID_PARAM;
    Guard g(layerLock());
    *out = nullptr;
    if (iid != IFACE_LISTENER_3D && iid != kern::IFACE_UNKNOWN) return ERR_NO_INTERFACE;
    // The listener outlives its references, so the count can rise from 0 again; each such rise
    // takes a new hold on the device.
    if (refs++ == 0) device->hold();
    *out = static_cast<Listener3D*>(this);
    return OK;
}

std::uint32_t ListenerImpl::addRef() {
    Guard g(layerLock());
    if (refs++ == 0) device->hold();
    return refs;
}

std::uint32_t ListenerImpl::release() {
    std::uint32_t left;
    {
        Guard g(layerLock());
        // Keeps the count from wrapping below 0 and the device from being let go twice.
        if (refs == 0) return 0;
        left = --refs;
        // The device owns the listener: the last reference only lets it go.
        if (left == 0) device->unhold();
    }
    if (left == 0) devicesChanged();
    return left;
}

// The listener's counterpart of GET3D. The object id is 0 because listeners have no number of
// their own in the call log.
#define GETL(NAME, EXPR)                                                      \
    Guard g(layerLock());                                                     \
    Result f;                                                                 \
    if (fault("Listener3D." NAME, &f)) return done("Listener3D." NAME, 0, f); \
    if (!out) return done("Listener3D." NAME, 0, ERR_INVALID_PARAM);          \
    *out = params.committed.EXPR;                                             \
    return done("Listener3D." NAME, 0, OK)

// The listener's counterpart of SET3D, with the same rules for apply and for commas in CHANGE.
#define SETL(NAME, VALID, CHANGE, ...)                                                     \
    Guard g(layerLock());                                                                  \
    Result f;                                                                              \
    if (fault("Listener3D." NAME, &f)) return done("Listener3D." NAME, 0, f, __VA_ARGS__); \
    if (!validApply(apply) || !(VALID))                                                    \
        return done("Listener3D." NAME, 0, ERR_INVALID_PARAM, __VA_ARGS__);                \
    params.set(apply, [&](test::ListenerParams& p) { CHANGE; });                           \
    return done("Listener3D." NAME, 0, OK, __VA_ARGS__)

Result ListenerImpl::getPosition(Vector3* out) { GETL("getPosition", position); }
Result ListenerImpl::setPosition(float x, float y, float z, std::uint32_t apply) {
    SETL("setPosition", finite(x) && finite(y) && finite(z), (p.position = Vector3{x, y, z}), x, y,
         z, apply);
}
Result ListenerImpl::getVelocity(Vector3* out) { GETL("getVelocity", velocity); }
Result ListenerImpl::setVelocity(float x, float y, float z, std::uint32_t apply) {
    SETL("setVelocity", finite(x) && finite(y) && finite(z), (p.velocity = Vector3{x, y, z}), x, y,
         z, apply);
}
Result ListenerImpl::getOrientation(Vector3* front, Vector3* top) {
    Guard g(layerLock());
    Result f;
    if (fault("Listener3D.getOrientation", &f)) return done("Listener3D.getOrientation", 0, f);
    if (!front || !top) return done("Listener3D.getOrientation", 0, ERR_INVALID_PARAM);
    *front = params.committed.front;
    *top = params.committed.top;
    return done("Listener3D.getOrientation", 0, OK);
}
Result ListenerImpl::setOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                    std::uint32_t apply) {
    // Neither vector may be zero, since it would give no direction. They are stored as passed,
    // without scaling to unit length. The test is a variable to keep the macro call short.
    const bool valid = finite(fx) && finite(fy) && finite(fz) && finite(tx) && finite(ty) &&
                       finite(tz) && (fx != 0 || fy != 0 || fz != 0) &&
                       (tx != 0 || ty != 0 || tz != 0);
    SETL("setOrientation", valid, (p.front = Vector3{fx, fy, fz}, p.top = Vector3{tx, ty, tz}), fx,
         fy, fz, tx, ty, tz, apply);
}
Result ListenerImpl::getDistanceFactor(float* out) { GETL("getDistanceFactor", distanceFactor); }
Result ListenerImpl::setDistanceFactor(float v, std::uint32_t apply) {
    SETL("setDistanceFactor", finite(v) && v > 0, p.distanceFactor = v, v, apply);
}
Result ListenerImpl::getDopplerFactor(float* out) { GETL("getDopplerFactor", dopplerFactor); }
Result ListenerImpl::setDopplerFactor(float v, std::uint32_t apply) {
    // No finite() is needed: NaN fails both comparisons and infinity fails the upper limit. Zero
    // is allowed, unlike for the distance factor.
    SETL("setDopplerFactor", v >= 0 && v <= MAX_DOPPLER_FACTOR, p.dopplerFactor = v, v, apply);
}
Result ListenerImpl::getRolloffFactor(float* out) { GETL("getRolloffFactor", rolloffFactor); }
Result ListenerImpl::setRolloffFactor(float v, std::uint32_t apply) {
    SETL("setRolloffFactor", v >= 0 && v <= MAX_ROLLOFF_FACTOR, p.rolloffFactor = v, v, apply);
}

#undef GETL
#undef SETL

// Makes the deferred settings of the listener and of the device's 3D voices current together. It
// runs under one hold of the layer lock, so no getter sees some of them committed and others not.
// Voices without BUF_CTRL_3D are skipped.
Result ListenerImpl::commitDeferredSettings() {
    Guard g(layerLock());
    Result f;
    if (fault("Listener3D.commitDeferredSettings", &f))
        return done("Listener3D.commitDeferredSettings", 0, f);
    params.commit();
    for (BufferImpl* b : device->voices)
        if (b->flags & BUF_CTRL_3D) b->params.commit();
    return done("Listener3D.commitDeferredSettings", 0, OK);
}

}  // namespace ds::detail
