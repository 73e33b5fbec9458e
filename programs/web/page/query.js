// The page's query: ?show= and ?clock=, read as quib-render reads its show and its --clock,
// and what to tell the visitor about a value that is not understood.
// Each show's program, by the name the window's title gives it.
export const PROGRAM_NAMES = { vga: 'QUIB_FIN', cga: 'QUIBCGAH' };
// What ?show= takes for each show: its own name or its program's.
const SHOW_NAMES = Object.fromEntries(Object.entries(PROGRAM_NAMES).flatMap(
  ([show, program]) => [[show, show], [program.toLowerCase(), show]]));
const SHOWN_VALUE_CHARACTERS = 120;  // a longer value is cut, as it would only repeat itself

// "HH:MM:SS" or "HH:MM:SS.C(C)", 00:00:00 to 23:59:59.99; null for anything else.
export function parseClock(text) {
  const match = /^(\d\d):(\d\d):(\d\d)(?:\.(\d{1,2}))?$/.exec(text);
  if (!match) return null;
  const [hours, minutes, seconds] = match.slice(1, 4).map(Number);
  if (hours > 23 || minutes > 59 || seconds > 59) return null;
  return text;
}

// "vga" or "cga" for a show's name (letter case ignored), else null.
export function parseShow(text) {
  return Object.hasOwn(SHOW_NAMES, text.toLowerCase()) ? SHOW_NAMES[text.toLowerCase()] : null;
}

// A value as the visitor can read it: what cannot be seen is shown as in the address.
function shown(value) {
  const cut = value.length > SHOWN_VALUE_CHARACTERS ? `${value.slice(0, SHOWN_VALUE_CHARACTERS)}…` : value;
  return cut.replace(/[\u0000-\u001f\u007f-\u009f\u200b-\u200f\u2028-\u202e\u2066-\u2069\ufeff]/gu,
                     (c) => encodeURIComponent(c));
}

// The show and clock asked for: { show, clock, problems }, where show is null when none is
// asked for and clock '' for the visitor's own time; each problem is one sentence.
export function readQuery(search) {
  const params = new URLSearchParams(search);
  const problems = [];
  let show = null;
  if (params.has('show')) {
    show = parseShow(params.get('show'));
    if (!show) problems.push(`?show= takes vga, cga, QUIB_FIN or QUIBCGAH, not “${shown(params.get('show'))}”: choose one below.`);
  }
  let clock = '';
  if (params.has('clock')) {
    clock = parseClock(params.get('clock')) ?? '';
    if (!clock) {
      problems.push(`?clock= takes a time of day as HH:MM:SS or HH:MM:SS.CC, not “${shown(params.get('clock'))}”: ` +
                    'the show starts at your own time of day.');
    }
  }
  return { show, clock, problems };
}
