// Bidi controls and invisible format characters in agent text: they can
// make a command read as something other than what runs, so the page
// shows each one as its marked code point instead.

/** The characters that are shown as marks. */
const FORMAT_CHARS = /[\u200B-\u200F\u202A-\u202E\u2066-\u2069\uFEFF]/u;
const FORMAT_SPLIT = /([\u200B-\u200F\u202A-\u202E\u2066-\u2069\uFEFF])/u;

export interface MarkedRun {
  text: string;
  /** The code point's name ("U+202E") when the run is one hidden character. */
  mark: string;
}

function codePoint(ch: string): string {
  return `U+${(ch.codePointAt(0) ?? 0).toString(16).toUpperCase().padStart(4, '0')}`;
}

export function hasFormatChars(value: string): boolean {
  return FORMAT_CHARS.test(value);
}

/** The text cut into plain runs and one-character marks, in order. */
export function markedRuns(value: string): MarkedRun[] {
  return value
    .split(FORMAT_SPLIT)
    .filter((part) => part !== '')
    .map((part) => (FORMAT_CHARS.test(part) ? { text: part, mark: codePoint(part) } : { text: part, mark: '' }));
}

/** The text with each hidden character written as its code point, for
 *  places that take plain text only (a tooltip). */
export function markedText(value: string): string {
  return markedRuns(value)
    .map((r) => (r.mark ? `[${r.mark}]` : r.text))
    .join('');
}
