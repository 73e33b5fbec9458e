// What a key is to the page: one of its controls, one that a focused control keeps, or nobody's
// (moving the focus, a modifier); any other key is the show's.
const NOT_KEYS = new Set(['Tab', 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn',
                          'FnLock', 'Symbol', 'SymbolLock', 'CapsLock', 'NumLock', 'ScrollLock', 'ContextMenu',
                          'Dead', 'Unidentified', 'Process', 'Compose', 'PrintScreen', 'Escape']);
const SLIDER_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

// Never the show's key: the focus keys, modifiers and locks, and the browser's own function
// and media keys.
export function isNotAKey(key) {
  return NOT_KEYS.has(key) || /^F\d+$/.test(key) || /^(Audio|Media|Browser|Launch|Volume)/.test(key);
}

// A key that a focused range input keeps.
export function isSliderKey(key) {
  return SLIDER_KEYS.has(key);
}

// The page's control that a key asks for: 'pause', 'next', 'previous', 'forward', 'back',
// 'restart', 'fullscreen', 'help' or 'escape'; null for none.
export function controlOf(event) {
  const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
  const key = event.key;
  if (key === 'Pause' || (plain && [' ', 'k', 'K', 'p', 'P'].includes(key)) ||
      (event.ctrlKey && (key === 'p' || key === 'P')))
    return 'pause';
  const arrowish = plain || event.ctrlKey;
  if (arrowish && key === 'ArrowRight') return event.shiftKey ? 'forward' : 'next';
  if (arrowish && key === 'ArrowLeft') return event.shiftKey ? 'back' : 'previous';
  if (arrowish && key === 'Home') return 'restart';
  if (plain && (key === 'f' || key === 'F')) return 'fullscreen';
  if (key === '?') return 'help';
  if (key === 'Escape') return 'escape';
  return null;
}
