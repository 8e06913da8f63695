/*
 * Keeps a ring of captured bytes and fills it from the queued input as the layer's tick counter
 * moves. Recording happens in advance(), which advanceLocked() calls; start() and stop() just
 * switch the state and set the anchors it works from. The methods a client calls take the layer
 * lock, while advance() and fireRange() take none and rely on their caller to hold it. Most client
 * calls first ask fault() whether to end early with its result, and report their outcome through
 * done().
 */
#include <algorithm>
#include <cstring>

#include "engine.h"

namespace ds::detail {

// Needs the layer lock held, because it changes the device's hold count and the global list that
// advanceLocked() walks. The hold keeps the device alive after its own references are gone. If
// allocating memory throws, the body has not run, so neither the hold nor the list entry exists.
CaptureBufferImpl::CaptureBufferImpl(CaptureDeviceImpl* d, const WaveFormat& f, std::uint32_t n)
    : id(newId()), device(d), format(f), bytes(n), memory(n, silenceByte(f)) {
    format.extraSize = 0;
    device->holds++;
    allCaptures().push_back(this);
}

// Leaves the device's hold alone: release() drops it after the delete, so the device outlives this
// destructor.
CaptureBufferImpl::~CaptureBufferImpl() {
    auto& all = allCaptures();
    all.erase(std::find(all.begin(), all.end(), this));
}

Result CaptureBufferImpl::queryInterface(kern::InterfaceId iid, void** out) {
    if (!out) return ERR_INVALID_PARAM;
    Guard g(layerLock());
    *out = nullptr;
    Result f;
    if (fault("CaptureBuffer.queryInterface", &f))
        return done("CaptureBuffer.queryInterface", id, f, iid);
    // The two interfaces are separate base subobjects, so the void pointer must be made from the
    // matching base. Asking for IFACE_UNKNOWN gives the CaptureBuffer address, and both interfaces
    // share one reference count.
    if (iid == IFACE_CAPTURE_BUFFER || iid == kern::IFACE_UNKNOWN)
        *out = static_cast<CaptureBuffer*>(this);
    else if (iid == IFACE_NOTIFY)
        *out = static_cast<Notify*>(this);
    else
        return done("CaptureBuffer.queryInterface", id, ERR_NO_INTERFACE, iid);
    refs++;
    return done("CaptureBuffer.queryInterface", id, OK, iid);
}

std::uint32_t CaptureBufferImpl::addRef() {
    Guard g(layerLock());
    return ++refs;
}

std::uint32_t CaptureBufferImpl::release() {
    std::uint32_t left;
    {
        Guard g(layerLock());
        if (refs == 0) return 0;
        left = --refs;
        if (left == 0) {
            // Copied out first because the member is gone after the delete. Dropping the hold may
            // destroy the device too.
            CaptureDeviceImpl* d = device;
            delete this;
            d->holds--;
            d->destroyIfUnused();
        }
    }
    // Called after the guard's scope has ended: devicesChanged() takes the layer lock itself and
    // may join the clock thread, which also needs it.
    if (left == 0) devicesChanged();
    return left;
}

// The range is half open, so when one block ends at 400 and the next begins there, a notification
// at 400 is signalled by the second block alone.
void CaptureBufferImpl::fireRange(std::uint32_t from, std::uint32_t to) const {
    if (from >= to) return;
    for (const PositionNotify& n : notifications)
        if (n.offset != OFFSET_STOP && n.offset >= from && n.offset < to) kern::setEvent(n.event);
}

void CaptureBufferImpl::advance() {
    if (!capturing) return;
    // The target is worked out from the anchor and not added up from steps, so fractions of a
    // frame lost to rounding do not build up over many short advances.
    const std::uint64_t target =
        anchorFrames + ticksToFrames(nowTicks() - anchorTicks, format.samplesPerSec);
    // Also keeps the unsigned subtraction below from wrapping.
    if (target <= captured) return;
    std::uint64_t n = target - captured;
    const std::uint32_t align = format.blockAlign;
    // Recording covers whole frames: with 10 bytes and 4-byte frames the ring is 8 bytes, and the
    // last 2 are never written.
    const std::uint32_t ring = bytes / align * align;
    while (n > 0 && capturing) {
        // Up to the end of the ring at a time.
        const std::uint32_t room = (ring - position) / align;
        const auto k = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, room));
        std::uint8_t* at = memory.data() + position;
        // The queue may hold less than was asked for; the rest of the block becomes silence, so
        // the position keeps moving with time even without input.
        const std::size_t got = takeCaptureInput(at, std::size_t{k} * align);
        std::memset(at + got, silenceByte(format), std::size_t{k} * align - got);
        const std::uint32_t from = position;
        position += k * align;
        captured += k;
        n -= k;
        if (position < ring) {
            fireRange(from, position);
            continue;
        }
        // Runs to bytes and not to ring, so a notification on the unused tail still fires. With 10
        // bytes and a ring of 8, offset 9 is signalled at the wrap.
        fireRange(from, bytes);
        position = 0;
        // Without looping, one pass ends the capture. Clearing the flag also ends the outer loop,
        // so frames still due are dropped and never counted in captured.
        if (!looping) {
            capturing = false;
            for (const PositionNotify& p : notifications)
                if (p.offset == OFFSET_STOP) kern::setEvent(p.event);
        }
    }
}

Result CaptureBufferImpl::getCurrentPosition(std::uint32_t* capture, std::uint32_t* read) {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureBuffer.getCurrentPosition", &f))
        return done("CaptureBuffer.getCurrentPosition", id, f);
    if (!capture && !read) return done("CaptureBuffer.getCurrentPosition", id, ERR_INVALID_PARAM);
    // Both positions are the same value, as of the last advance; either pointer may be null, but
    // not both.
    if (capture) *capture = position;
    if (read) *read = position;
    return done("CaptureBuffer.getCurrentPosition", id, OK, position);
}

Result CaptureBufferImpl::getFormat(WaveFormat* out, std::uint32_t n, std::uint32_t* written) {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureBuffer.getFormat", &f)) return done("CaptureBuffer.getFormat", id, f);
    return done("CaptureBuffer.getFormat", id, copyFormat(format, out, n, written), n);
}

Result CaptureBufferImpl::getStatus(std::uint32_t* out) {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureBuffer.getStatus", &f)) return done("CaptureBuffer.getStatus", id, f);
    if (!out) return done("CaptureBuffer.getStatus", id, ERR_INVALID_PARAM);
    *out = capturing ? CAPTURE_STATUS_CAPTURING | (looping ? CAPTURE_STATUS_LOOPING : 0) : 0;
    return done("CaptureBuffer.getStatus", id, OK, *out);
}

Result CaptureBufferImpl::lock(std::uint32_t offset, std::uint32_t count, void** p1,
                               std::uint32_t* l1, void** p2, std::uint32_t* l2,
                               std::uint32_t flags) {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureBuffer.lock", &f))
        return done("CaptureBuffer.lock", id, f, offset, count, flags);
    if (flags & ~CAPTURE_LOCK_ENTIRE_BUFFER)
        return done("CaptureBuffer.lock", id, ERR_INVALID_PARAM, offset, count, flags);
    // Replaces the count but keeps the offset, so a nonzero offset still yields a region that
    // wraps.
    if (flags & CAPTURE_LOCK_ENTIRE_BUFFER) count = bytes;
    Result r = lockRegions(memory.data(), bytes, offset, count, p1, l1, p2, l2, &locks);
    return done("CaptureBuffer.lock", id, r, offset, count, flags);
}

Result CaptureBufferImpl::start(std::uint32_t flags) {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureBuffer.start", &f)) return done("CaptureBuffer.start", id, f, flags);
    if (flags & ~CAPTURE_START_LOOPING)
        return done("CaptureBuffer.start", id, ERR_INVALID_PARAM, flags);
    // Starting while already capturing changes just the looping flag. From a stop, the new anchors
    // leave out the time spent stopped, and position is kept, so recording resumes where it left
    // off.
    if (!capturing) {
        capturing = true;
        anchorTicks = nowTicks();
        anchorFrames = captured;
    }
    looping = flags & CAPTURE_START_LOOPING;
    return done("CaptureBuffer.start", id, OK, flags);
}

Result CaptureBufferImpl::stop() {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureBuffer.stop", &f)) return done("CaptureBuffer.stop", id, f);
    // Stop events are signalled on the change from capturing to stopped, so a second stop()
    // signals nothing.
    if (capturing) {
        capturing = false;
        for (const PositionNotify& p : notifications)
            if (p.offset == OFFSET_STOP) kern::setEvent(p.event);
    }
    return done("CaptureBuffer.stop", id, OK);
}

Result CaptureBufferImpl::unlock(void* p1, std::uint32_t l1, void* p2, std::uint32_t l2) {
    Guard g(layerLock());
    Result f;
    if (fault("CaptureBuffer.unlock", &f))
        return done("CaptureBuffer.unlock", id, f, p1, l1, p2, l2);
    return done("CaptureBuffer.unlock", id, unlockRegions(p1, l1, p2, l2, &locks), p1, l1, p2, l2);
}

Result CaptureBufferImpl::setNotificationPositions(std::uint32_t count,
                                                   const PositionNotify* positions) {
    Guard g(layerLock());
    const char* name = "Notify.setNotificationPositions";
    Result f;
    if (fault(name, &f)) return done(name, id, f, count);
    if (capturing) return done(name, id, ERR_INVALID_CALL, count);
    // Afterwards a stored offset is either OFFSET_STOP or below bytes. A count of 0 is accepted
    // even with a null pointer and clears the list.
    Result r = checkPositions(count, positions, bytes);
    if (r == OK) notifications.assign(positions, positions + count);
    return done(name, id, r, count);
}

}  // namespace ds::detail
