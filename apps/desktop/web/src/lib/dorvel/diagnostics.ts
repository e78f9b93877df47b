// The diagnostic lines the Dorvel page writes to the native log: what a
// press hit, and the page's own errors.

const TARGETS = 'button, a, [role], .desk-pet, .dorvel-surface';

interface TargetLike {
  tagName: string;
  classList: ArrayLike<string>;
  getAttribute(name: string): string | null;
  closest(selector: string): TargetLike | null;
}

/** The element a press or click hit, as a short word. */
export function describeTarget(target: unknown): string {
  const start = target as TargetLike | null;
  const el = start && typeof start.closest === 'function' ? start.closest(TARGETS) : null;
  if (!el) return 'none';
  let out = el.tagName.toLowerCase();
  // The build's own scoping classes say nothing about what was hit.
  const classes = Array.from(el.classList)
    .filter((c) => !c.startsWith('svelte-'))
    .slice(0, 2);
  if (classes.length > 0) out += `.${classes.join('.')}`;
  const label = el.getAttribute('aria-label') ?? '';
  if (label) out += ` "${Array.from(label).slice(0, 40).join('')}"`;
  return out;
}

function kindOf(value: unknown): string {
  if (value instanceof Error) return value.constructor?.name || value.name || 'Error';
  if (value === null) return 'null';
  if (typeof value === 'object') return (value as object).constructor?.name || 'Object';
  return typeof value;
}

function messageOf(value: unknown): string {
  if (value instanceof Error) return value.message;
  try {
    return String(value);
  } catch {
    return '';
  }
}

function cut(rest: string): string {
  return Array.from(rest).slice(0, 200).join('');
}

/** The line of a window error. */
export function pageErrorLine(error: unknown, message: string, line: number, col: number): string {
  const text = (error !== undefined && error !== null ? messageOf(error) : message).replaceAll(':', '·');
  const kind = error !== undefined && error !== null ? kindOf(error) : 'Error';
  return `page-error ${cut(`error ${kind} ${text} line ${line} col ${col}`)}`;
}

/** The line of a promise rejection nobody handled. */
export function rejectionLine(reason: unknown): string {
  return `page-error ${cut(`rejection ${kindOf(reason)} ${messageOf(reason).replaceAll(':', '·')}`)}`;
}
