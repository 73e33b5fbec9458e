// What the page's parts tell whoever listens: a picture shown, a run's end, a seek asked for.
// Nothing in the page needs to listen; the tests' hooks do (test_hooks.js).
const listeners = new Map();

// `listener(detail)` hears each event of that name.
export function listen(name, listener) {
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(listener);
}

export function tell(name, detail) {
  for (const listener of listeners.get(name) ?? []) listener(detail);
}
