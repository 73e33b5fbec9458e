// The show's time: timer cycles, and the player's ticks of 2048 of them.
export const TIMER_CLOCK_HZ = 1193180;
export const PLAYER_TICK_CYCLES = 2048;
export const TICKS_PER_SECOND = TIMER_CLOCK_HZ / PLAYER_TICK_CYCLES;

// "m:ss" of a number of cycles, truncated.
export function minutesAndSeconds(cycles) {
  const seconds = Math.max(0, Math.floor(cycles / TIMER_CLOCK_HZ));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
