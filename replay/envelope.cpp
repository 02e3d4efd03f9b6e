// Volume and panning envelopes and the fadeout. An envelope walks its points one tick at a time
// with its value and per-tick delta in 16.16 fixed point and an integer output 0..64 (panning:
// 32 the centre); sustain holds it at a point until the release, a loop jumps from its end point
// back to its start point. The fadeout volume runs from 65536 down to 0.
#include <algorithm>

#include "replay/channel_tick.h"

namespace reel {

namespace {

// Envelope values and positions come from the file unchecked; their products are taken in 64
// bits and kept to 32 as the engine's integer arithmetic would.
int32_t wrap32(int64_t value) { return static_cast<int32_t>(value); }

// The product wraps before the division, as in 32 bits; the division itself is taken in 64 bits
// so that the minimum divided by -1 wraps instead of trapping.
int32_t segment_delta(const EnvelopePoint* points, int32_t index) {
    const int32_t span = points[index + 1].position - points[index].position;
    if (span == 0) return 0;
    const int32_t rise = wrap32((static_cast<int64_t>(points[index + 1].value) - points[index].value) * 65536);
    return wrap32(static_cast<int64_t>(rise) / span);
}

int32_t point_value(const EnvelopePoint& point) { return wrap32(static_cast<int64_t>(point.value) * 65536); }

}  // namespace

// The counts are clamped to the stored points, so every index below is within them.
Envelope volume_envelope(const Instrument* instrument) {
    return {instrument->volume_envelope,       std::min<int32_t>(instrument->volume_point_count, MAX_ENVELOPE_POINTS),
            instrument->volume_envelope_flags, instrument->volume_sustain,
            instrument->volume_loop_start,     instrument->volume_loop_end};
}

Envelope panning_envelope(const Instrument* instrument) {
    return {instrument->panning_envelope,       std::min<int32_t>(instrument->panning_point_count, MAX_ENVELOPE_POINTS),
            instrument->panning_envelope_flags, instrument->panning_sustain,
            instrument->panning_loop_start,     instrument->panning_loop_end};
}

EnvelopeCursor volume_cursor(MusicChannel* channel) {
    return {channel->volume_env_tick,   channel->volume_env_point, channel->volume_env_value,
            channel->volume_env_output, channel->volume_env_delta, channel->volume_env_done};
}

EnvelopeCursor panning_cursor(MusicChannel* channel) {
    return {channel->panning_env_tick,   channel->panning_env_point, channel->panning_env_value,
            channel->panning_env_output, channel->panning_env_delta, channel->panning_env_done};
}

void envelope_step(MusicChannel* channel, const Envelope& envelope, EnvelopeCursor cursor, uint8_t update_bit) {
    const EnvelopePoint* points = envelope.points;
    const int32_t count = envelope.count;
    int32_t point = cursor.point;
    channel->update_flags |= update_bit;
    if (point < count && cursor.tick == points[point].position) {
        // A loop start beyond the stored points is no loop.
        if ((envelope.flags & ENVELOPE_LOOP) && point == envelope.loop_end && envelope.loop_start < count) {
            point = envelope.loop_start;
            cursor.tick = points[point].position;
        }
        cursor.point = point;
        if (point == count - 1) {
            cursor.output = points[point].value;
            cursor.done = 1;
            return;
        }
        // Held until the release; the tick does not advance.
        if ((envelope.flags & ENVELOPE_SUSTAIN) && point == envelope.sustain && !channel->key_off) {
            cursor.output = points[point].value;
            return;
        }
        cursor.delta = segment_delta(points, point);
        cursor.value = point_value(points[point]);
        cursor.point = point + 1;
    } else if (point < count) {
        cursor.value = wrap32(static_cast<int64_t>(cursor.value) + cursor.delta);
    }
    cursor.output = cursor.value >> 16;
    // A point positioned before the one ahead of it is never reached: the count runs on.
    cursor.tick = saturating_add(cursor.tick, 1);
}

void envelope_set_position(MusicChannel* channel, const Instrument* instrument, uint8_t tick) {
    const Envelope envelope = volume_envelope(instrument);
    const EnvelopePoint* points = envelope.points;
    const int32_t last = envelope.count - 1;
    if (last < 0) return;
    int32_t point = 0;
    while (point < last && tick > points[point + 1].position) ++point;
    channel->volume_env_point = point;
    if (point >= last) {
        channel->volume_env_output = points[last].value;
        channel->volume_env_done = 1;
        return;
    }
    channel->volume_env_done = 0;
    channel->volume_env_tick = tick;
    channel->volume_env_delta = segment_delta(points, point);
    const int64_t into_segment = tick - points[point].position;
    channel->volume_env_value = wrap32(point_value(points[point]) + into_segment * channel->volume_env_delta);
    channel->volume_env_point = point + 1;
    channel->volume_env_output = channel->volume_env_value >> 16;
}

void step_envelopes(MusicChannel* channel, const Instrument* instrument) {
    if ((instrument->volume_envelope_flags & ENVELOPE_ON) && !channel->volume_env_done) {
        envelope_step(channel, volume_envelope(instrument), volume_cursor(channel), UPDATE_VOLUME);
    }
    if ((instrument->panning_envelope_flags & ENVELOPE_ON) && !channel->panning_env_done) {
        envelope_step(channel, panning_envelope(instrument), panning_cursor(channel), UPDATE_PAN);
    }
}

void fade_out(MusicChannel* channel, const Instrument* instrument) {
    if (!channel->key_off) return;
    channel->fadeout_volume = std::max(channel->fadeout_volume - instrument->fadeout, 0);
    channel->update_flags |= UPDATE_VOLUME;
}

}  // namespace reel
