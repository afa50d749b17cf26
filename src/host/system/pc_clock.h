// The PC's clock on a real one, and the lead that waits for what comes soon give it: the
// arithmetic that the terminal and the web back ends share.
//
// The PC reads the real local time of day, plus a lead: a wait for a deadline close at hand, or
// for what passes soon after it comes (a line's retrace, which a copy in step with the beam waits
// for at every word, or the vertical retrace a whole block waits for), moves the PC's clock to
// the deadline at once instead of resting, as long as it stays within pc_max_lead_us of the real
// clock, which catches up in rests. Both hosts on a real clock keep the same pace, so a show
// takes as long on either as on the PC's own clock, however late their wake-ups. Where the real
// time comes from is given when the clock is made (the machine's clock, the browser's, a test's
// own), so every step of the arithmetic can be followed exactly.
#pragma once

#include <cstdint>

#include "host/host.h"

// How far the PC's clock may run ahead of the real one, moved on by waits for what comes soon:
// about one frame of a screen, so a drawing is still seen a step at a time as often as before,
// and too little for anyone to see it early.
constexpr uint64_t pc_max_lead_us = 20000;

// How long until the time of day DEADLINE (at or past a day's length: the coming midnight or
// later) from the time of day NOW; 0 when it has come, up to half a day behind, across midnight
// too (a deadline further behind lies in the next day).
uint64_t time_until(uint64_t deadline, uint64_t now);

// How late a host's wake-up may come and still be in time for what holds at least twice as
// long: a wait for what holds less is led through (RestFor::lead), one for what holds longer is
// rested for until half this long after its time (RestFor::deadline). A browser's timers come a
// millisecond or more late, and on a busy machine so do the terminal's sleeps, often several:
// what holds less than 8 ms (a vertical retrace, a millisecond long, which a late wake-up would
// miss, so that a copy in step with it waited a whole frame more) is led through on both.
constexpr uint64_t pc_late_ok_us = 4000;
// How far ahead the PC's clock still is when a rest taken for leading ends: a wake-up that late
// is absorbed. Such a rest so lasts up to 16 ms, about a frame of the screen.
constexpr uint64_t pc_min_lead_us = 4000;

// The readings of a counted wait, rested through rather than made (COUNT readings of the
// clock, each before BEFORE_TOD_US the same, one standing for READING_NS, from the time of day
// START): the time of day the rest for them ends at, their span or BEFORE_TOD_US if that comes
// first; no_deadline when nothing ends in time (nothing is then counted off).
uint64_t readings_end(uint64_t count, uint64_t before_tod_us, uint64_t start, uint64_t reading_ns);
// How many of those readings the rest from START to the time of day NOW counts off: those that
// fit, and only those before BEFORE_TOD_US (the PC makes the one that finds it has come).
uint64_t readings_counted(uint64_t count, uint64_t before_tod_us, uint64_t start, uint64_t now,
                          uint64_t reading_ns);

// What a rest is for, as the clock decides it for a wait.
enum class RestFor {
  nothing,   // the wait is over (its time has come, or the clock was moved to it)
  deadline,  // the wait's own time: rest until a little after it
  lead,      // the lead grew too long: rest until the real clock has caught up enough
  key,       // a wait without a time: rest until a key (or a signal)
};

class PcClock {
 public:
  using Source = uint64_t (*)(uint64_t* epoch_us);  // the time of day, and the epoch time

  explicit PcClock(Source source) : source_(source) {}

  // The PC's reading of the clock now: the real time of day, plus the lead while it lasts.
  uint64_t read();

  // Reads the real clock (the epoch time is kept for now_us) and gives its time of day, moved on
  // by what ran unseen.
  uint64_t real_time_of_day() { return (source_(&now_us_) + unseen_us_) % day_us; }

  // Moves the clock on at once to the time of day UNTIL_US (a wait nobody sees: before the first
  // shown pause), and stays that far ahead of the real one from now on.
  void move_on_to(uint64_t until_us) { unseen_us_ += time_until(until_us, read()); }

  // The real time, in microseconds since the epoch, as last read.
  uint64_t now_us() const { return now_us_; }

  // The PC's time of day for the real time of day TOD as last read: ahead of it while it leads.
  uint64_t pc_time_of_day(uint64_t tod) const;

  // What to do for WAIT, a wait of the PC's polling: nothing when its time has come or the lead
  // can take the PC to it at once (the lead is then moved on), else what to rest for.
  RestFor plan(const Wait& wait);

  // How long to rest now, in microseconds, for a rest FOR WAIT that plan decided (no_deadline:
  // without end); 0 when the rest is over. Reads the real clock.
  uint64_t rest_left(const Wait& wait, RestFor rest);

 private:
  Source source_;
  uint64_t now_us_ = 0;         // real time, microseconds since the epoch
  uint64_t lead_until_us_ = 0;  // the PC's clock reads at least this (real time, as now_us_)
  // How far the clock was moved on for the waits before the first shown pause, which nobody
  // sees: that part of the show runs at full speed, and the clock stays this far ahead.
  uint64_t unseen_us_ = 0;
};
