// The PC's clock: the lead arithmetic on an injected source of real time.
#include "host/system/pc_clock.h"

#include <algorithm>

uint64_t time_until(uint64_t deadline, uint64_t now) {
  // Around the clock face: a deadline at or past a day's length is the coming midnight or later,
  // and one more than half a day ahead lies behind, across midnight.
  const uint64_t ahead = (deadline % day_us + day_us - now % day_us) % day_us;
  return ahead > day_us / 2 ? 0 : ahead;
}

uint64_t readings_end(uint64_t count, uint64_t before_tod_us, uint64_t start, uint64_t reading_ns) {
  if (count == 0) return no_deadline;
  const uint64_t span_us = count > UINT64_MAX / reading_ns ? UINT64_MAX : count * reading_ns / 1000;
  uint64_t end = span_us >= day_us ? no_deadline : (start + span_us) % day_us;
  if (before_tod_us != no_deadline &&
      (end == no_deadline || time_until(before_tod_us, start) < time_until(end, start)))
    end = before_tod_us;
  return end;
}

uint64_t readings_counted(uint64_t count, uint64_t before_tod_us, uint64_t start, uint64_t now,
                          uint64_t reading_ns) {
  const uint64_t passed = (now + day_us - start % day_us) % day_us;
  uint64_t counted = passed * 1000 / reading_ns;
  if (before_tod_us != no_deadline) {
    const uint64_t fit = time_until(before_tod_us, start) * 1000 / reading_ns;
    counted = std::min(counted, fit > 0 ? fit - 1 : 0);
  }
  return std::min(counted, count);
}

uint64_t PcClock::read() { return pc_time_of_day(real_time_of_day()); }

uint64_t PcClock::pc_time_of_day(uint64_t tod) const {
  return lead_until_us_ > now_us_ ? (tod + (lead_until_us_ - now_us_)) % day_us : tod;
}

RestFor PcClock::plan(const Wait& wait) {
  if (wait.until_us == no_deadline) return RestFor::key;
  // A deadline close at hand, or what passes soon after it comes: the PC's clock moves to it at
  // once, ahead of the real clock, which catches up in rests taken whenever the lead grows past
  // pc_max_lead_us. The PC reads what it would have read polling at that moment.
  const uint64_t ahead = time_until(wait.until_us, read());
  if (ahead == 0) return RestFor::nothing;  // it has come
  const uint64_t lead = std::max(lead_until_us_, now_us_) + ahead;
  if (lead - now_us_ <= pc_max_lead_us) {
    lead_until_us_ = lead;
    return RestFor::nothing;
  }
  if (wait.holds_us >= 2 * pc_late_ok_us) return RestFor::deadline;
  // As far ahead as it may go; after the rest the PC looks again, and waits on.
  lead_until_us_ = now_us_ + pc_max_lead_us;
  return RestFor::lead;
}

uint64_t PcClock::rest_left(const Wait& wait, RestFor rest) {
  const uint64_t tod = real_time_of_day();
  switch (rest) {
    case RestFor::nothing: return 0;
    case RestFor::key: return no_deadline;
    case RestFor::lead:
      if (lead_until_us_ <= now_us_ + pc_min_lead_us) return 0;  // caught up enough
      return lead_until_us_ - now_us_ - pc_min_lead_us;
    case RestFor::deadline: {
      const uint64_t ahead = time_until(wait.until_us, tod);
      if (ahead == 0) return 0;  // it has come
      // What the PC waits for stands a while once it comes: rest until a little after it, so
      // that a late wake-up still finds it, and the PC need not poll for it at all.
      return ahead + pc_late_ok_us / 2;
    }
  }
  return 0;
}
