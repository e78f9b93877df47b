// Small text shapers the Dorvel page uses to turn an agent's raw details
// (paths, commands, search patterns) into short readable words.

/** At most n characters (code points); no ellipsis. */
export function clip(value: string, n: number): string {
  const chars = Array.from(value);
  return chars.length <= n ? value : chars.slice(0, n).join('');
}

/** White space collapsed and trimmed; past n - 1 characters the rest
 *  becomes "…", so the result is at most n characters long. */
export function shorten(value: string, n: number): string {
  // U+FEFF counts as white space to the pattern; it stays, to be shown.
  const plain = value.replace(/[^\S\uFEFF]+/gu, ' ').replace(/^[^\S\uFEFF]+|[^\S\uFEFF]+$/gu, '');
  const chars = Array.from(plain);
  return chars.length <= n ? plain : chars.slice(0, Math.max(0, n - 1)).join('') + '…';
}

/** The text when it is a string, else an empty one. */
export function str(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The last part of a path: quotes and trailing separators dropped; the
 *  whole text when nothing follows the last separator. */
export function lastPathPart(value: string): string {
  let t = value.trim();
  if (/^["']/.test(t)) t = t.slice(1);
  if (/["']$/.test(t)) t = t.slice(0, -1);
  t = t.replace(/[/\\]+$/, '');
  const part = t.slice(Math.max(t.lastIndexOf('/'), t.lastIndexOf('\\')) + 1);
  return part === '' ? t : part;
}

/** The last non-empty part between slashes or backslashes. */
export function filePart(value: string): string {
  const parts = value.split(/[/\\]/).filter((p) => p.trim() !== '');
  return parts.length > 0 ? parts[parts.length - 1].trim() : value.trim();
}

const EXTENSIONLESS_FILES: ReadonlySet<string> = new Set([
  'Makefile',
  'Dockerfile',
  'Gemfile',
  'Procfile',
  'Rakefile',
  'README',
  'CHANGELOG',
  'LICENSE'
]);

const HAS_SEPARATOR = /[/\\]/;
const HAS_EXTENSION = /\.[A-Za-z0-9]{1,8}$/;

/** Whether a reading detail is a search rather than a file. */
export function isSearchPattern(detail: string): boolean {
  const t = detail.trim();
  if (t === '') return false;
  if (/[*?|]/.test(t)) return true;
  const fileLike = HAS_SEPARATOR.test(t) || HAS_EXTENSION.test(t);
  if (/[\s^$()[\]{}<>]/.test(t) && !fileLike) return true;
  return !fileLike && !EXTENSIONLESS_FILES.has(t);
}

/** A search pattern made short and readable; may be empty. */
export function shortenPattern(pattern: string): string {
  const original = pattern;
  let p = pattern.split('|')[0];
  if (p.includes('/') || /^[A-Za-z]:\\/.test(p)) p = lastPathPart(p);
  p = p.replace(/\\[bdswBDSW]/g, ' ');
  p = p.replace(/[\^$\\()[\]{}"'+]/g, '');
  p = p.replace(/\.\*/g, ' ');
  if (/[\\^$()|]/.test(original)) p = p.replace(/[*?+]/g, '');
  p = p.replace(/\s+/gu, ' ').trim();
  const chars = Array.from(p);
  return chars.length > 24 ? chars.slice(0, 23).join('') + '…' : p;
}

/** The program a command line starts, with its first argument when that
 *  is a short plain word: "npm test", "git status". */
export function shortCommand(command: string): string {
  const first = command.split(/&&|\|\||;|\|/)[0];
  const words = first.match(/"[^"]*"|'[^']*'|\S+/g) ?? [];
  if (words.length === 0) return '';
  const program = lastPathPart(words[0] ?? '');
  if (words.length < 2) return program;
  const second = words[1].replace(/^["']|["']$/g, '');
  const plain = second !== '' && !second.startsWith('-') && Array.from(second).length <= 24 && !second.includes('/');
  return plain ? `${program} ${second}` : program;
}
